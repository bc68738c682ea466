// SPDX-License-Identifier: MIT
// pagewatch-history end to end: real pagewatch runs in a fresh working
// directory, then the real pagewatch-history; the site checked against
// golden files, by xmllint, by a feed parser and in headless Chromium.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "support/lock_waiters.h"
#include "support/markup_check.h"
#include "support/sandbox.h"
#include "support/shell.h"

namespace {

using testing_support::flockAwaited;
using testing_support::readText;
using testing_support::RunOutcome;
using testing_support::Sandbox;
using testing_support::shellIn;
using testing_support::TempDir;
using testing_support::writeText;

const std::string History = PAGEWATCH_HISTORY_BINARY;
const std::string Golden = PAGEWATCH_HISTORY_GOLDEN;
const std::string Chromium = "/usr/bin/chromium-headless-shell";

// A name with a space, a byte that is not UTF-8 and a CR, as a CRLF watch
// list gives them.
const std::string OddName = "odd \xff name\r";
const std::string Payload = "<p><script>document.title='pwned'</script><img src=x onerror=alert(1)></p>";

std::string page(const std::string& body) {
  return "<html><head><title>t</title></head><body>\n" + body + "\n</body></html>\n";
}

RunOutcome history(const Sandbox& sandbox, const std::string& args = "") {
  return shellIn(sandbox.path(""), "TZ=UTC '" + History + "' " + args);
}

std::vector<std::string> filesIn(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (const dirent* e = ::readdir(d))
      if (e->d_name[0] != '.') names.push_back(e->d_name);
    ::closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Every separator's stamp made fixed, the k-th of a log "2026 Jan 1 10:0k:00",
// and the snapshots dated before them, so a build gives the same bytes
// whenever the test runs.
void fixTimes(const Sandbox& sandbox) {
  const std::regex separator("_{33} [0-9]{4} [A-Z][a-z]{2} [ 0-9]{1,2} [0-9:]{8} _{34}");
  for (const std::string& log : filesIn(sandbox.path("diff"))) {
    std::string text = readText(sandbox.path("diff/" + log)), fixed;
    int k = 0;
    auto at = std::sregex_iterator(text.begin(), text.end(), separator);
    size_t last = 0;
    for (; at != std::sregex_iterator(); ++at) {
      fixed += text.substr(last, static_cast<size_t>(at->position()) - last);
      fixed += std::string(33, '_') + " 2026 Jan 1 10:0" + std::to_string(++k) + ":00 " + std::string(34, '_');
      last = static_cast<size_t>(at->position() + at->length());
    }
    writeText(sandbox.path("diff/" + log), fixed + text.substr(last));
  }
  const timespec jan1[2] = {{1767225600, 0}, {1767225600, 0}};  // 2026-01-01 00:00:00 UTC
  for (const std::string& snapshot : filesIn(sandbox.path("results")))
    ::utimensat(AT_FDCWD, sandbox.path("results/" + snapshot).c_str(), jan1, 0);
}

// Four runs of four pages: one that changes twice, one with an odd name and
// odd bytes, one that comes back empty and then as before, one whose change
// holds markup that would run if it were not escaped.
void makeWatchDirectory(const Sandbox& sandbox) {
  sandbox.mkdir("pages");
  sandbox.watch("news\ncat pages/news.html\n" + OddName +
                "\ncat pages/odd.html\noutage\ncat pages/outage.html\n"
                "payload\ncat pages/payload.html\n");
  const std::string longLine(400, 'w');
  const std::string news[] = {"<p>Harbour opens at 8.</p>\n<p>Ferries run hourly.</p>",
                              "<p>Harbour opens at 9.</p>\n<p>Ferries run hourly.</p><p>" + longLine + "</p>",
                              "<p>Harbour opens at 9.</p>\n<p>Ferries run every two hours.</p><p>" + longLine + "</p>"};
  const std::string outage = page("<p>Tide tables</p><p>High water 06:12</p>");
  for (int run = 0; run < 4; ++run) {
    sandbox.write("pages/news.html", page(news[std::min(run, 2)]));
    sandbox.write("pages/odd.html", page(run == 0 ? "<p>caf\xc3\xa9</p>" : "<p>caf\xff\xfe \x01 & <b>bold</b></p>"));
    sandbox.write("pages/outage.html", run == 2 ? "" : outage);
    sandbox.write("pages/payload.html", page(run == 0 ? "<p>quiet</p>" : Payload));
    ASSERT_EQ(sandbox.run().status, 0);
  }
  fixTimes(sandbox);
}

TEST(History, GoldenSite) {
  Sandbox sandbox;
  makeWatchDirectory(sandbox);
  // No file holds the sandbox's path, which differs from run to run.
  const RunOutcome built = history(sandbox, "--base-url https://example.org/watch");
  ASSERT_EQ(built.status, 0) << built.err;
  EXPECT_EQ(built.err, "");
  const std::vector<std::string> files = filesIn(sandbox.path("history"));
  const bool update = std::getenv("PAGEWATCH_UPDATE_GOLDEN") != nullptr;
  if (update) {
    shellIn(Golden, "rm -f ./*");
    for (const std::string& f : files) writeText(Golden + "/" + f, readText(sandbox.path("history/" + f)));
  }
  EXPECT_EQ(files, filesIn(Golden));
  for (const std::string& f : files) EXPECT_EQ(readText(sandbox.path("history/" + f)), readText(Golden + "/" + f)) << f;
}

TEST(History, EveryFileIsWellFormedAndSafe) {
  Sandbox sandbox;
  makeWatchDirectory(sandbox);
  ASSERT_EQ(history(sandbox, "--records-per-page 1").status, 0);
  const std::vector<std::string> files = filesIn(sandbox.path("history"));
  EXPECT_EQ(files.size(), 2u + 2 + 1 + 2 + 1);  // index, feed, a part for each change
  for (const std::string& f : files) {
    const std::string text = readText(sandbox.path("history/" + f));
    EXPECT_EQ(testing_support::markupProblem(text), "") << f;
    const RunOutcome xml = shellIn(sandbox.path("history"), "xmllint --noout '" + f + "'");
    EXPECT_EQ(xml.status, 0) << f << xml.err;
    EXPECT_EQ(xml.err, "") << f;
    if (!f.ends_with(".html")) continue;
    // libxml2's HTML parser knows no element newer than HTML 4.
    const RunOutcome html =
        shellIn(sandbox.path("history"), "xmllint --html --noout '" + f +
                                             "' 2>&1 | grep -v -E 'Tag (main|article|header|nav|footer|details|summary|"
                                             "time|svg|g|line|rect|path|title) invalid' | grep -E 'error|warning'");
    EXPECT_EQ(html.out, "") << f;
  }
  const std::string payloadPart = readText(sandbox.path("history/page-payload.1.html"));
  for (const char* text :
       {"&lt;script&gt;", "+        document.title=&#39;pwned&#39;", "+      &lt;img src=x onerror=alert(1)&gt;"})
    EXPECT_NE(payloadPart.find(text), std::string::npos) << text;
}

// The entry ids of the feed, by python3-feedparser, which must find no fault.
std::set<std::string> feedIds(const Sandbox& sandbox) {
  const RunOutcome parsed = shellIn(sandbox.path("history"),
                                    "/usr/bin/python3 -c 'import feedparser; f = feedparser.parse(\"feed.atom\"); "
                                    "print(\"bozo\", int(f.bozo), f.get(\"bozo_exception\", \"\")); "
                                    "[print(e.id) for e in f.entries]'");
  EXPECT_EQ(parsed.status, 0) << parsed.err;
  const std::regex uuid("urn:uuid:[0-9a-f]{8}-[0-9a-f]{4}-8[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  std::set<std::string> ids;
  size_t lines = 0;
  for (size_t at = 0, end; (end = parsed.out.find('\n', at)) != std::string::npos; at = end + 1, ++lines) {
    const std::string line = parsed.out.substr(at, end - at);
    if (lines == 0) EXPECT_EQ(line, "bozo 0 ");
    else {
      ids.insert(line);
      EXPECT_TRUE(std::regex_match(line, uuid)) << line;
    }
  }
  EXPECT_EQ(ids.size() + 1, lines) << "ids are not unique";
  return ids;
}

struct FileState {
  ino_t inode;
  long mtimeNs;
  bool operator==(const FileState&) const = default;
};

std::map<std::string, FileState> statesOf(const std::string& dir) {
  std::map<std::string, FileState> states;
  for (const std::string& f : filesIn(dir)) {
    struct stat st {};
    ::stat((dir + "/" + f).c_str(), &st);
    states[f] = {st.st_ino, st.st_mtim.tv_sec * 1000000000L + st.st_mtim.tv_nsec};
  }
  return states;
}

TEST(History, FeedIdsStayAndOnlyANewChangeAddsOne) {
  Sandbox sandbox;
  makeWatchDirectory(sandbox);
  ASSERT_EQ(history(sandbox, "--base-url https://example.org/watch/").status, 0);
  const std::set<std::string> before = feedIds(sandbox);
  EXPECT_EQ(before.size(), 6u);  // news 2, odd 1, outage 2 (emptied and back), payload 1
  const std::string feed = readText(sandbox.path("history/feed.atom"));
  EXPECT_NE(
      feed.find("<link rel=\"self\" type=\"application/atom+xml\" href=\"https://example.org/watch/feed.atom\"/>"),
      std::string::npos);

  sandbox.write("pages/news.html", page("<p>Closed for the holidays.</p>"));
  ASSERT_EQ(sandbox.run().status, 0);
  ASSERT_EQ(history(sandbox, "--base-url https://example.org/watch/").status, 0);
  const std::set<std::string> after = feedIds(sandbox);
  std::vector<std::string> added;
  std::set_difference(after.begin(), after.end(), before.begin(), before.end(), std::back_inserter(added));
  EXPECT_EQ(added.size(), 1u);
  EXPECT_TRUE(std::includes(after.begin(), after.end(), before.begin(), before.end()));

  // A run in which nothing changed, then a rebuild: not one file touched.
  ASSERT_EQ(sandbox.run().status, 0);
  const auto states = statesOf(sandbox.path("history"));
  ASSERT_EQ(history(sandbox, "--base-url https://example.org/watch/").status, 0);
  EXPECT_EQ(statesOf(sandbox.path("history")), states);
  EXPECT_EQ(feedIds(sandbox), after);
}

// Every file under dir, hidden ones too, with its inode and modification
// time: what a write, which makes a file afresh and renames it, changes.
std::map<std::string, FileState> treeStatesOf(const std::string& dir) {
  std::map<std::string, FileState> states;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    struct stat st {};
    ::lstat(entry.path().c_str(), &st);
    states[entry.path()] = {st.st_ino, st.st_mtim.tv_sec * 1000000000L + st.st_mtim.tv_nsec};
  }
  return states;
}

// A rebuild that finds nothing new writes nothing, the build's own state
// included, wherever it is kept; one after a page's change writes again.
TEST(History, ARebuildWithNothingNewWritesNoFile) {
  Sandbox sandbox;
  makeWatchDirectory(sandbox);
  ASSERT_EQ(history(sandbox).status, 0);
  const auto built = treeStatesOf(sandbox.path(""));
  ASSERT_EQ(history(sandbox).status, 0);
  EXPECT_TRUE(treeStatesOf(sandbox.path("")) == built);
  sandbox.write("pages/news.html", page("<p>Harbour closed.</p>"));
  ASSERT_EQ(sandbox.run().status, 0);
  ASSERT_EQ(history(sandbox).status, 0);
  EXPECT_FALSE(treeStatesOf(sandbox.path("")) == built);
}

// The site in dir, file by file.
std::map<std::string, std::string> siteIn(const std::string& dir) {
  std::map<std::string, std::string> site;
  for (const std::string& f : filesIn(dir)) site[f] = readText(dir + "/" + f);
  return site;
}

// A build that reuses what the last one kept gives the bytes of a build
// from scratch, whatever happened in between: with one record a part (a
// new change starts a new part) and with three (it joins the newest).
TEST(History, ARebuildGivesTheBytesOfAFreshBuild) {
  Sandbox sandbox;
  makeWatchDirectory(sandbox);
  const auto check = [&](const std::string& step) {
    for (const std::string perPart : {"1", "3"}) {
      const std::string options = " --records-per-page " + perPart;
      ASSERT_EQ(history(sandbox, "--out history" + perPart + options).status, 0) << step;
      shellIn(sandbox.path(""), "rm -rf fresh");
      ASSERT_EQ(history(sandbox, "--out fresh" + options).status, 0) << step;
      EXPECT_EQ(siteIn(sandbox.path("history" + perPart)), siteIn(sandbox.path("fresh"))) << step << options;
    }
  };
  check("first build");
  check("no run");
  ASSERT_EQ(sandbox.run().status, 0);
  check("a run without a change");
  sandbox.write("pages/odd.html", page("<p>the second change</p>"));
  ASSERT_EQ(sandbox.run().status, 0);
  check("a page's second change");
  for (const std::string news : {"<p>Ferries run hourly again.</p>", "<p>Harbour closed.</p>"}) {
    sandbox.write("pages/news.html", page(news));
    ASSERT_EQ(sandbox.run().status, 0);
  }
  check("two runs with a change");
  sandbox.write("pages/news.html", page("<p>Closed for the holidays.</p>"));
  sandbox.write("pages/outage.html", "");
  ASSERT_EQ(sandbox.run().status, 0);
  check("a run with a change and an outage");
  sandbox.write("pages/outage.html", page("<p>Tide tables moved</p>"));
  ASSERT_EQ(sandbox.run().status, 0);
  check("back after the outage, changed");
  shellIn(sandbox.path(""), "rm history1/page-payload.1.html history3/page-payload.1.html");
  check("a part removed by hand");
  shellIn(sandbox.path(""), "printf '<p>edited</p>' >>history1/page-news.2.html");
  sandbox.write("pages/news.html", page("<p>Open again.</p>"));
  ASSERT_EQ(sandbox.run().status, 0);
  check("a part edited by hand, then a change");
  sandbox.watch("news\ncat pages/news.html\noutage\ncat pages/outage.html\n");
  check("a page gone from the watch list");
  shellIn(sandbox.path(""), "printf 'tampered' > results/news");
  check("a snapshot edited by hand");
  sandbox.write("pages/news.html", page("<p>Open at last.</p>"));
  ASSERT_EQ(sandbox.run().status, 0);
  check("a change from a snapshot edited by hand");
  shellIn(sandbox.path(""), "cp diff/payload_diff diff/news_diff");
  check("a log replaced");
}

// The snapshot's modification time runs up to a second ahead of the stamp
// an earlier build read for its record: the page's last run has its record,
// as without the lag; two seconds behind, the run left none.
TEST(History, ARecordASecondOlderThanItsSnapshotIsItsRuns) {
  Sandbox sandbox;
  sandbox.watch("p\ncat page\n");
  for (const std::string text : {"<p>one</p>", "<p>two</p>"}) {
    sandbox.write("page", page(text));
    ASSERT_EQ(sandbox.run().status, 0);
  }
  fixTimes(sandbox);  // the record stamped 2026 Jan 1 10:01:00 UTC
  std::map<time_t, std::string> index;
  for (const time_t lag : {0, 1, 2}) {
    const timespec times[2] = {{1767261660 + lag, 0}, {1767261660 + lag, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, sandbox.path("results/p").c_str(), times, 0), 0);
    const std::string out = "site" + std::to_string(lag);
    ASSERT_EQ(history(sandbox, "--out " + out).status, 0);
    index[lag] = readText(sandbox.path(out + "/index.html"));
  }
  EXPECT_EQ(index[1], index[0]);
  EXPECT_EQ(index[0].find("no record"), std::string::npos);
  EXPECT_NE(index[2].find("<strong class=\"state\">no record</strong>"), std::string::npos);
}

// Runs command on path and gives the file back its modification time, as
// an edit that means to pass unseen would.
void editKeepingTime(const Sandbox& sandbox, const std::string& path, const std::string& command) {
  const RunOutcome edited =
      shellIn(sandbox.path(""), "t=$(stat -c %y '" + path + "') && " + command + " && touch -d \"$t\" '" + path + "'");
  ASSERT_EQ(edited.status, 0) << edited.err;
}

// "" when two sites hold the same files with the same bytes, else the
// first file that tells them apart and where.
std::string siteDifference(const std::map<std::string, std::string>& a, const std::map<std::string, std::string>& b) {
  for (const auto& [file, text] : a) {
    const auto other = b.find(file);
    if (other == b.end()) return file + " only in the first";
    const auto [at, _] = std::mismatch(text.begin(), text.end(), other->second.begin(), other->second.end());
    if (text != other->second) return file + " differs at byte " + std::to_string(at - text.begin());
  }
  for (const auto& [file, text] : b)
    if (!a.contains(file)) return file + " only in the second";
  return "";
}

// The site built afresh from the logs as they are now, in a directory of
// its own.
std::map<std::string, std::string> freshSite(const Sandbox& sandbox, const std::string& options = "") {
  shellIn(sandbox.path(""), "rm -rf fresh");
  EXPECT_EQ(history(sandbox, "--out fresh " + options).status, 0);
  return siteIn(sandbox.path("fresh"));
}

// Each entry's title and updated, newest first.
std::vector<std::pair<std::string, std::string>> entryTimes(const std::string& feed) {
  const std::regex entry("<entry>\n<id>[^<]*</id>\n<title>([^<]*)</title>\n<updated>([^<]*)</updated>");
  std::vector<std::pair<std::string, std::string>> times;
  for (auto at = std::sregex_iterator(feed.begin(), feed.end(), entry); at != std::sregex_iterator(); ++at)
    times.emplace_back((*at)[1], (*at)[2]);
  return times;
}

// A binary change that the companions did not see happen (no page as last
// seen, so no record of its lines) leaves no page to show the older changes
// against: their entries lose their context, and are updated then; the
// binary one is shown as logged. A rebuild gives the bytes of a fresh build
// all along.
TEST(History, AnEntryIsUpdatedWhenABinaryChangeTakesItsPageAway) {
  Sandbox sandbox;
  sandbox.watch("p\ncat page\n");
  std::vector<bool> withContext;
  for (const std::string& text :
       {std::string("<p>one</p>"), std::string("<p>two</p>"), std::string("<p>three\0</p>", 13)}) {
    sandbox.write("page", page(text));
    ASSERT_EQ(sandbox.run().status, 0);
    fixTimes(sandbox);
    shellIn(sandbox.path(""), "rm -rf .pagewatch/seen .pagewatch/log");
    ASSERT_EQ(history(sandbox, "--out site").status, 0);
    withContext.push_back(sandbox.read("site/feed.atom").find("class=&quot;c&quot;") != std::string::npos);
  }
  EXPECT_EQ(withContext, std::vector<bool>({false, true, false}));
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"p: changed, not shown by diff", "2026-01-01T10:02:00+00:00"},
      {"p: changed, +1 \xE2\x88\x92"
       "1",
       "2026-01-01T10:02:00+00:00"}};
  EXPECT_EQ(entryTimes(sandbox.read("site/feed.atom")), expected);
  EXPECT_EQ(siteDifference(siteIn(sandbox.path("site")), freshSite(sandbox)), "");
}

// An old record scrubbed in place with bytes of the same length, deep
// enough in the log that its last few kilobytes are as they were: the
// scrubbed text is gone from every file, whether a run came after or not.
TEST(History, AnOldRecordScrubbedInPlaceIsGoneFromTheSite) {
  for (const bool runAfter : {false, true}) {
    Sandbox sandbox;
    makeWatchDirectory(sandbox);
    std::string lines;
    for (int i = 0; i < 200; ++i) lines += "<p>timetable row " + std::to_string(i) + "</p>\n";
    sandbox.write("pages/news.html", page(lines));
    ASSERT_EQ(sandbox.run().status, 0);
    ASSERT_EQ(history(sandbox).status, 0);
    ASSERT_NE(readText(sandbox.path("history/feed.atom")).find("hourly"), std::string::npos);
    editKeepingTime(sandbox, "diff/news_diff", "sed -i s/hourly/HOURLY/g diff/news_diff");
    if (runAfter) {
      ASSERT_EQ(sandbox.run().status, 0);
    }
    const RunOutcome rebuilt = history(sandbox);
    ASSERT_EQ(rebuilt.status, 0) << rebuilt.err;
    const std::map<std::string, std::string> site = siteIn(sandbox.path("history"));
    for (const auto& [file, text] : site) EXPECT_EQ(text.find("hourly"), std::string::npos) << file << runAfter;
    EXPECT_EQ(siteDifference(site, freshSite(sandbox)), "") << runAfter;
  }
}

// The states that the builds in the sandbox keep, beside the catch-up's
// directories of the pages as last seen and their logs.
std::vector<std::string> statesIn(const Sandbox& sandbox) {
  std::vector<std::string> states = filesIn(sandbox.path(".pagewatch"));
  std::erase_if(states, [](const std::string& name) { return name == "seen" || name == "log"; });
  return states;
}

// The one state that the builds in the sandbox keep.
std::string onlyState(const Sandbox& sandbox) {
  const std::vector<std::string> states = statesIn(sandbox);
  EXPECT_EQ(states.size(), 1u);
  return states.empty() ? "" : ".pagewatch/" + states[0];
}

// Whatever byte of the state a flipped bit or a cut damages, the rebuild
// gives the bytes of a fresh build.
TEST(History, ADamagedStateNeverShowsInTheSite) {
  Sandbox sandbox;
  makeWatchDirectory(sandbox);
  const std::map<std::string, std::string> fresh = freshSite(sandbox, "--records-per-page 1");
  // The k-th damage of text, and what it was.
  const auto damage = [](std::string& text, size_t k, bool cut) {
    if (cut) {
      text.resize(text.size() * k / 24);
      return "cut to " + std::to_string(text.size()) + " bytes";
    }
    const size_t at = text.size() * k / 48 + k % 5;
    text[at] ^= static_cast<char>(1 << (k % 8));
    return "bit " + std::to_string(k % 8) + " of byte " + std::to_string(at) + " flipped";
  };
  for (const bool cut : {false, true}) {
    for (size_t k = 0; k < (cut ? 24u : 48u); ++k) {
      const std::string out = "site" + std::to_string(k) + (cut ? "cut" : "flip");
      shellIn(sandbox.path(""), "rm -rf .pagewatch");
      ASSERT_EQ(history(sandbox, "--records-per-page 1 --out " + out).status, 0);
      const std::string state = onlyState(sandbox);
      std::string text = sandbox.read(state);
      const std::string what = damage(text, k, cut);
      sandbox.write(state, text);
      const RunOutcome rebuilt = history(sandbox, "--records-per-page 1 --out " + out);
      EXPECT_EQ(rebuilt.status, 0) << rebuilt.err;
      EXPECT_EQ(siteDifference(siteIn(sandbox.path(out)), fresh), "") << what;
    }
  }
}

// A part of the site edited in place, its inode, size and time kept, is
// written again: when its page is as it was, and when the page gained a
// change (and the part's articles are read back).
TEST(History, APartEditedInPlaceIsWrittenAgain) {
  for (const bool change : {false, true}) {
    Sandbox sandbox;
    makeWatchDirectory(sandbox);
    ASSERT_EQ(history(sandbox).status, 0);
    const std::string part = "history/page-news.1.html";
    editKeepingTime(sandbox, part,
                    "at=$(grep -bo Ferries " + part + " | head -1 | cut -d: -f1) && printf FERRIES | dd of=" + part +
                        " bs=1 seek=$at conv=notrunc 2>/dev/null");
    if (change) sandbox.write("pages/news.html", page("<p>Harbour closed.</p>"));
    ASSERT_EQ(sandbox.run().status, 0);
    ASSERT_EQ(history(sandbox).status, 0);
    EXPECT_EQ(siteDifference(siteIn(sandbox.path("history")), freshSite(sandbox)), "") << change;
  }
}

// Every file of dir, hidden ones too, with its bytes and modification time.
std::map<std::string, std::string> everythingIn(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    struct stat st {};
    ::stat(entry.path().c_str(), &st);
    files[entry.path().filename()] = std::to_string(st.st_mtim.tv_nsec) + " " + readText(entry.path());
  }
  return files;
}

mode_t currentUmask() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

// What is published holds no state and no path of this machine: the state
// lives in the working directory, one for each site's directory however
// --out spells it, and holds no path either.
TEST(History, TheSiteHoldsNoStateAndNoPathOfTheMachine) {
  Sandbox sandbox;
  makeWatchDirectory(sandbox);
  std::string dir = sandbox.path("");
  dir.pop_back();
  for (const std::string out : {"site", "./site/", "second"}) ASSERT_EQ(history(sandbox, "--out " + out).status, 0);
  EXPECT_EQ(statesIn(sandbox).size(), 2u);
  for (const std::string out : {"site", "second"}) {
    const std::map<std::string, std::string> files = everythingIn(sandbox.path(out));
    EXPECT_FALSE(files.contains(".pagewatch-history-state")) << out;
    EXPECT_EQ(files.size(), siteIn(sandbox.path(out)).size() + 1) << out;  // and the mark
    for (const auto& [name, text] : files) EXPECT_EQ(text.find(dir), std::string::npos) << out << "/" << name;
  }
  for (const std::string& state : statesIn(sandbox))
    EXPECT_EQ(sandbox.read(".pagewatch/" + state).find(dir), std::string::npos) << state;
  // Without an address the feed is told by its pages, wherever it is built.
  const std::string feed = sandbox.read("site/feed.atom");
  EXPECT_NE(feed.find("<title>Changes of news, odd \xEF\xBF\xBD name, outage and 1 more</title>\n<id>urn:uuid:"),
            std::string::npos);
  const std::string feedId = feed.substr(feed.find("<id>"), 49);
  EXPECT_TRUE(std::regex_match(
      feedId, std::regex("<id>urn:uuid:[0-9a-f]{8}-[0-9a-f]{4}-8[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")))
      << feedId;
  EXPECT_EQ(sandbox.read("second/feed.atom"), feed);
  struct stat st {};
  ASSERT_EQ(::stat(sandbox.path(".pagewatch").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755 & ~currentUmask());
}

// A directory that holds files and that no build made is left alone, with
// a word on what to give instead; an empty one is taken.
TEST(History, WritesNoDirectoryItDidNotMake) {
  Sandbox sandbox;
  makeWatchDirectory(sandbox);
  sandbox.mkdir("public");
  sandbox.write("public/.editor-swap.tmp", "swap");
  sandbox.write("public/page-about.1.html", "<p>about us</p>");
  sandbox.write("public/index.html", "<p>our home page</p>");
  const auto before = everythingIn(sandbox.path("public"));
  const RunOutcome refused = history(sandbox, "--out public");
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err,
            "pagewatch-history: public: not empty and not made by pagewatch-history; give --out a new or an empty "
            "directory\n");
  EXPECT_TRUE(everythingIn(sandbox.path("public")) == before) << "public was changed";
  sandbox.mkdir("empty");
  EXPECT_EQ(history(sandbox, "--out empty").status, 0);
  EXPECT_EQ(siteDifference(siteIn(sandbox.path("empty")), freshSite(sandbox)), "");
}

// In a directory a build made, the operator's files stay, whatever their
// names; the build's own that no build now makes go.
TEST(History, RemovesOnlyFilesItWrote) {
  Sandbox sandbox;
  makeWatchDirectory(sandbox);
  ASSERT_EQ(history(sandbox, "--out site").status, 0);
  const std::map<std::string, std::string> theirs = {{".editor-swap.tmp", "swap"},
                                                     {".page-about.1.html.tmp", "half a draft"},
                                                     {"page-about.1.html", "<p>about us</p>"}};
  for (const auto& [name, text] : theirs) sandbox.write("site/" + name, text);
  sandbox.watch("news\ncat pages/news.html\noutage\ncat pages/outage.html\n");
  ASSERT_EQ(history(sandbox, "--out site").status, 0);
  for (const auto& [name, text] : theirs) EXPECT_EQ(sandbox.read("site/" + name), text) << name;
  EXPECT_FALSE(sandbox.exists("site/page-payload.1.html"));
  std::map<std::string, std::string> site = siteIn(sandbox.path("site"));
  site.erase("page-about.1.html");
  EXPECT_EQ(siteDifference(site, freshSite(sandbox)), "");
}

// The site's directory of a build before marks were kept holds its state
// (and the working directory none): it is taken as the history's, and
// marked, so that a later build removes the files of a page gone from the
// watch list; the state there goes at once.
TEST(History, TakesTheDirectoryOfAnEarlierVersion) {
  Sandbox sandbox;
  makeWatchDirectory(sandbox);
  ASSERT_EQ(history(sandbox).status, 0);
  shellIn(sandbox.path(""), "rm -rf history/.pagewatch-history .pagewatch");
  sandbox.write("history/.pagewatch-history-state", "pagewatch-history state 4\n\x05key\x01");
  sandbox.write("pages/news.html", page("<p>Harbour closed.</p>"));
  ASSERT_EQ(sandbox.run().status, 0);
  const RunOutcome rebuilt = history(sandbox);
  EXPECT_EQ(rebuilt.status, 0) << rebuilt.err;
  EXPECT_TRUE(sandbox.exists("history/.pagewatch-history"));
  EXPECT_FALSE(sandbox.exists("history/.pagewatch-history-state"));
  EXPECT_EQ(siteDifference(siteIn(sandbox.path("history")), freshSite(sandbox)), "");
  sandbox.watch("news\ncat pages/news.html\noutage\ncat pages/outage.html\n");
  ASSERT_EQ(history(sandbox).status, 0);
  EXPECT_EQ(siteDifference(siteIn(sandbox.path("history")), freshSite(sandbox)), "");
}

// A timetable of 200 rows in version v: 1 rewrites rows 0-49 and 3 rows
// 50-199, each a change that pagewatch logs with its diff; 2 changes one
// letter of row 10, which scores 99, so pagewatch logs no diff of it.
std::string timetable(int v) {
  std::string rows;
  for (int i = 0; i < 200; ++i) {
    if (i < 50 && v >= 1) rows += std::string(i == 10 && v >= 2 ? "<p>neW" : "<p>new") + " row ";
    else if (i >= 50 && v >= 3) rows += "<li>entirely other words " + std::to_string(i * 7919 % 1000) + " row ";
    else rows += "<p>row ";
    rows += std::to_string(i) + " of the timetable</p>\n";
  }
  return page(rows);
}

// Runs pagewatch on each version of the page p in turn, keeping each
// snapshot as saved/K, K counting the runs from 0.
void runVersions(const Sandbox& sandbox, const std::vector<std::string>& versions) {
  sandbox.watch("p\ncat page\n");
  sandbox.mkdir("saved");
  for (size_t k = 0; k < versions.size(); ++k) {
    sandbox.write("page", versions[k]);
    ASSERT_EQ(sandbox.run().status, 0);
    shellIn(sandbox.path(""), "cp results/p saved/" + std::to_string(k));
  }
}

// The diff of each record of a log, the oldest first.
std::vector<std::string> recordDiffs(const std::string& log) {
  std::vector<std::string> diffs;
  for (size_t at = 0, end; at < log.size(); at = end + 1) {
    end = std::min(log.find('\n', at), log.size());
    if (log.compare(at, 34, std::string(33, '_') + " ") == 0) diffs.emplace_back();
    else if (!diffs.empty()) diffs.back() += log.substr(at, end + 1 - at);
  }
  return diffs;
}

// What the companions record of a change that pagewatch logged no diff of,
// appended to their log of p: the separator of pagewatch's record k of that
// run (1 the oldest, 0 the newest), then the normal diff of the snapshot
// now against the one before.
void addCompanionRecord(const Sandbox& sandbox, int k, const std::string& now, const std::string& before) {
  const std::string nth = k == 0 ? "$p" : std::to_string(k) + "p";
  const RunOutcome added =
      shellIn(sandbox.path(""), "mkdir -p .pagewatch/log && { grep -a '^_\\{33\\} ' diff/p_diff | sed -n '" + nth +
                                    "'; diff -a " + now + " " + before + "; } >>.pagewatch/log/page-p");
  ASSERT_EQ(added.err, "");
}

size_t countOf(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// A change that only the companions' log holds sits between two that
// pagewatch logged: every change shows with its context, the middle one
// marked, and each has an entry of its own in the feed.
TEST(History, AChangeInTheCompanionsLogKeepsTheOlderOnesInContext) {
  Sandbox sandbox;
  runVersions(sandbox, {timetable(0), timetable(1), timetable(2), timetable(3)});
  fixTimes(sandbox);
  const std::vector<std::string> diffs = recordDiffs(sandbox.read("diff/p_diff"));
  ASSERT_EQ(diffs.size(), 3u);
  ASSERT_TRUE(!diffs[0].empty() && diffs[1].empty() && !diffs[2].empty()) << "the scores are not as this test needs";
  addCompanionRecord(sandbox, 2, "saved/2", "saved/1");
  ASSERT_EQ(history(sandbox).status, 0);
  const std::string part = sandbox.read("history/page-p.1.html");
  EXPECT_EQ(countOf(part, "<article id="), 3u);
  EXPECT_EQ(part.find("Without context"), std::string::npos);
  const size_t marked = part.find("<article id=\"c1\">");
  ASSERT_NE(marked, std::string::npos);
  const std::string article = part.substr(marked, part.find("</article>", marked) - marked);
  EXPECT_NE(article.find("<span class=\"note\">not in pagewatch's log</span>"), std::string::npos) << article;
  EXPECT_NE(article.find("+      <ins>neW</ins> row 10 of the timetable"), std::string::npos) << article;
  EXPECT_EQ(countOf(part, "not in pagewatch"), 1u);
  EXPECT_NE(part.find("<p>3 changes, newest first: 2 logged in ./diff/p_diff, 1 that pagewatch logged without a "
                      "diff, kept in ./.pagewatch/log/page-p.</p>"),
            std::string::npos);
  EXPECT_NE(sandbox.read("history/index.html").find("3 changes in its logs."), std::string::npos);
  EXPECT_EQ(feedIds(sandbox).size(), 3u);
  EXPECT_EQ(countOf(sandbox.read("history/feed.atom"), "not in pagewatch"), 1u);
}

// A page with a NUL byte: pagewatch logs diff's line for binary files, the
// companions the change's lines under the same stamp. The change shows once,
// with its lines, and the older one keeps its context.
TEST(History, ABinaryChangeShowsTheCompanionsLines) {
  Sandbox sandbox;
  runVersions(sandbox, {page("<p>one</p>"), page("<p>two</p>"), page(std::string("<p>three\0</p>", 13))});
  fixTimes(sandbox);
  ASSERT_TRUE(recordDiffs(sandbox.read("diff/p_diff")).at(1).starts_with("Binary files "));
  addCompanionRecord(sandbox, 2, "saved/2", "saved/1");
  ASSERT_EQ(history(sandbox, "--out site").status, 0);
  const std::string part = sandbox.read("site/page-p.1.html");
  EXPECT_EQ(countOf(part, "<article id="), 2u);
  EXPECT_NE(part.find("<article id=\"c1\">"), std::string::npos);
  EXPECT_EQ(part.find("not shown by diff"), std::string::npos);
  EXPECT_EQ(part.find("Without context"), std::string::npos);
  EXPECT_NE(part.find("three\xE2\x90\x80"), std::string::npos) << part;
  const std::vector<std::pair<std::string, std::string>> expected = {{"p: changed, +1 \xE2\x88\x92"
                                                                      "1",
                                                                      "2026-01-01T10:02:00+00:00"},
                                                                     {"p: changed, +1 \xE2\x88\x92"
                                                                      "1",
                                                                      "2026-01-01T10:01:00+00:00"}};
  EXPECT_EQ(entryTimes(sandbox.read("site/feed.atom")), expected);
}

// A change and its undoing, neither with a diff in pagewatch's log: the
// snapshot is the one the last build read, but the companions' log grew,
// and the rebuild reads the page again.
TEST(History, ARebuildAfterTheCompanionsLogGrewGivesTheBytesOfAFreshBuild) {
  Sandbox sandbox;
  runVersions(sandbox, {timetable(0), timetable(1)});
  for (const std::string perPart : {"1", "3"})
    ASSERT_EQ(history(sandbox, "--out site" + perPart + " --records-per-page " + perPart).status, 0);
  for (const int v : {2, 1}) {
    sandbox.write("page", timetable(v));
    ASSERT_EQ(sandbox.run().status, 0);
    shellIn(sandbox.path(""), "cp results/p saved/now");
    ASSERT_EQ(recordDiffs(sandbox.read("diff/p_diff")).back(), "") << "the scores are not as this test needs";
    addCompanionRecord(sandbox, 0, "saved/now", v == 2 ? "saved/1" : "saved/2");
    shellIn(sandbox.path(""), "cp saved/now saved/2");
  }
  for (const std::string perPart : {"1", "3"}) {
    const std::string options = " --records-per-page " + perPart;
    ASSERT_EQ(history(sandbox, "--out site" + perPart + options).status, 0);
    const std::map<std::string, std::string> site = siteIn(sandbox.path("site" + perPart));
    EXPECT_EQ(siteDifference(site, freshSite(sandbox, options)), "") << perPart;
    size_t marked = 0;
    for (const auto& [file, text] : site) marked += file.starts_with("page-p.") ? countOf(text, "<article id=\"c") : 0;
    EXPECT_EQ(marked, 2u) << perPart;
  }
}

// a/x and b/x share pagewatch's log, whose changes the feed shows once, under
// a/x; each has a companions' log of its own, whose changes the feed shows
// too.
TEST(History, TheFeedShowsTheCompanionsChangesOfPagesThatShareALog) {
  Sandbox sandbox;
  sandbox.watch("a/x\ncat a\nb/x\ncat b\n");
  sandbox.mkdir("results/a");
  sandbox.mkdir("results/b");
  for (const std::string v : {"1", "2"}) {
    sandbox.write("a", page("<p>a" + v + "</p>"));
    sandbox.write("b", page("<p>b" + v + "</p>"));
    ASSERT_EQ(sandbox.run().status, 0);
  }
  fixTimes(sandbox);
  sandbox.mkdir(".pagewatch");
  sandbox.mkdir(".pagewatch/log");
  sandbox.write(".pagewatch/log/page-b_2Fx", std::string(33, '_') + " 2026 Jan 1 10:03:00 " + std::string(34, '_') +
                                                 "\n4c4\n<       b3\n---\n>       b2\n");
  ASSERT_EQ(history(sandbox).status, 0);
  std::vector<std::string> titles;
  for (const auto& [title, updated] : entryTimes(sandbox.read("history/feed.atom"))) titles.push_back(title);
  EXPECT_EQ(titles, std::vector<std::string>({"b/x: changed, +1 \xE2\x88\x92"
                                              "1",
                                              "a/x: changed, +1 \xE2\x88\x92"
                                              "1",
                                              "a/x: changed, +1 \xE2\x88\x92"
                                              "1"}));
  EXPECT_EQ(feedIds(sandbox).size(), 3u);
}

bool haveChromium() { return ::access(Chromium.c_str(), X_OK) == 0; }

// The DOM that headless Chromium makes of url, at a window width.
std::string domOf(const std::string& url, int width) {
  TempDir profile;
  std::string command = "'" + Chromium + "'";
  if (::geteuid() == 0) command += " --no-sandbox";
  command +=
      " --disable-gpu --no-first-run --disable-background-networking --disable-component-update "
      "--disable-sync --hide-scrollbars --user-data-dir='" +
      profile.path().string() + "' --window-size=" + std::to_string(width) + ",900 --dump-dom '" + url + "'";
  return shellIn("/", command).out;
}

// A large page first fetched empty, then whole, empty again, back as it
// was, then with every paragraph changed: its outage is told in a line
// each way and its long diff cut, so its page file stays a small part of
// the page, and the return has its entry in the feed.
TEST(History, ALargePageOutageIsALineEachWayAndALongDiffIsCut) {
  Sandbox sandbox;
  sandbox.mkdir("pages");
  sandbox.watch("big\ncat pages/big.html\n");
  std::string whole, edited;
  for (int i = 0; i < 40000; ++i) {
    whole += "<p>paragraph " + std::to_string(i) + " of a long chapter</p>";
    edited += "<p>paragraph " + std::to_string(i) + " of an edited chapter</p>";
  }
  const std::string runs[] = {"", page(whole), "", page(whole), page(edited)};
  for (const std::string& text : runs) {
    sandbox.write("pages/big.html", text);
    ASSERT_EQ(sandbox.run().status, 0);
  }
  fixTimes(sandbox);
  ASSERT_EQ(history(sandbox).status, 0);
  const std::string part = readText(sandbox.path("history/page-big.1.html"));
  EXPECT_LT(part.size(), readText(sandbox.path("results/big")).size() / 10);
  EXPECT_NE(part.find("The page is back with 120009 lines, empty since its first record"), std::string::npos);
  EXPECT_NE(part.find("The page was empty: the fetch failed or the page was blank (120009 lines before, kept in "
                      "./diff/big_diff, in the record of 2026 Jan 1 10:02:00)"),
            std::string::npos);
  EXPECT_NE(part.find("The page is back after the outage, as it was before it."), std::string::npos);
  const std::regex cut(
      "<p class=\"note\">[0-9]+ more lines \\([0-9.]+ [kM]B\\) not shown: the whole record is in "
      "./diff/big_diff, in the record of 2026 Jan 1 10:04:00.</p>");
  EXPECT_TRUE(std::regex_search(part, cut)) << part.substr(part.size() - 2000);
  EXPECT_NE(readText(sandbox.path("history/feed.atom")).find("<title>big: back, as before</title>"), std::string::npos);
}

TEST(History, ChromiumRunsNothingOfAPage) {
  if (!haveChromium()) GTEST_SKIP() << Chromium << " is not installed";
  Sandbox sandbox;
  makeWatchDirectory(sandbox);
  ASSERT_EQ(history(sandbox).status, 0);
  const std::string dom = domOf("file://" + sandbox.path("history/page-payload.1.html"), 1280);
  ASSERT_NE(dom.find("</html>"), std::string::npos) << dom;
  EXPECT_NE(dom.find("<title>History of payload</title>"), std::string::npos);
  EXPECT_EQ(std::regex_search(dom, std::regex("<(script|img)", std::regex::icase)), false);
  EXPECT_NE(dom.find("document.title='pwned'"), std::string::npos);
  EXPECT_NE(dom.find("&lt;img src=x onerror=alert(1)&gt;"), std::string::npos);
}

// A copy of a file of the site, for this test alone, with a script that
// measures the layout: the page's width, and the elements outside a diff's
// box that reach beyond the window.
std::string measuringCopy(const std::string& html) {
  std::string copy = std::regex_replace(html, std::regex("<meta http-equiv=\"Content-Security-Policy\"[^>]*>"), "");
  const std::string script =
      "<script>const bad = [...document.querySelectorAll('body *')].filter(e => !e.closest('.diff') && "
      "e.getBoundingClientRect().right > innerWidth + 0.5);"
      "document.title = 'width ' + document.documentElement.scrollWidth + ' of ' + innerWidth + ', beyond: ' + "
      "bad.map(e => e.tagName).join(' ');</script>";
  copy.insert(copy.rfind("</body>"), script);
  return copy;
}

TEST(History, NoHorizontalScrollAtPhoneWidth) {
  if (!haveChromium()) GTEST_SKIP() << Chromium << " is not installed";
  Sandbox sandbox;
  makeWatchDirectory(sandbox);
  ASSERT_EQ(history(sandbox).status, 0);
  const std::string oddPage = "page-odd_20_FF_20name_0D.1.html";
  for (const std::string f : {"index.html", "page-news.1.html", oddPage.c_str()}) {
    TempDir measure;
    writeText(measure / "page.html", measuringCopy(readText(sandbox.path("history/" + f))));
    const std::string dom = domOf("file://" + (measure / "page.html"), 390);
    EXPECT_NE(dom.find("<title>width 390 of 390, beyond: </title>"), std::string::npos) << f << "\n"
                                                                                        << dom.substr(0, 300);
  }
}

TEST(History, OptionsAndErrors) {
  Sandbox sandbox;
  EXPECT_EQ(history(sandbox, "--version").out, "pagewatch-history " PAGEWATCH_VERSION "\n");
  EXPECT_NE(history(sandbox, "--help").out.find("--records-per-page N"), std::string::npos);
  for (const std::string bad :
       {"--nope", "--records-per-page 0", "--max-entries x", "--out", "--out=", "--base-url javascript:x"}) {
    const RunOutcome wrong = history(sandbox, bad);
    EXPECT_EQ(wrong.status, 2) << bad;
    EXPECT_TRUE(wrong.err.starts_with("pagewatch-history: ")) << bad;
    EXPECT_TRUE(wrong.err.ends_with("\nTry 'pagewatch-history --help' for more information.\n")) << wrong.err;
  }
  const RunOutcome noList = history(sandbox);
  EXPECT_EQ(noList.status, 1);
  EXPECT_EQ(noList.err, "pagewatch-history: cannot read ./curlfile.txt: No such file or directory\n");

  // An unreadable log is named, and the rest of the site is still built.
  makeWatchDirectory(sandbox);
  if (::geteuid() != 0) {
    ::chmod(sandbox.path("diff/news_diff").c_str(), 0);
    const RunOutcome unreadable = history(sandbox, "--out site");
    EXPECT_EQ(unreadable.status, 1);
    EXPECT_EQ(unreadable.err, "pagewatch-history: cannot read ./diff/news_diff: Permission denied\n");
    EXPECT_NE(readText(sandbox.path("site/index.html")).find("log unreadable"), std::string::npos);
  }
  const RunOutcome elsewhere = history(sandbox, "--out=missing/site");
  EXPECT_EQ(elsewhere.status, 1);
  EXPECT_NE(elsewhere.err.find("pagewatch-history: cannot write missing/site/"), std::string::npos);
}

// Every entry of the site in dir, hidden ones too; what is no regular file
// (and so would stall a read) is only named as such.
std::map<std::string, std::string> entriesIn(const std::string& dir) {
  std::map<std::string, std::string> entries;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    entries[entry.path().filename()] = entry.is_regular_file() ? readText(entry.path()) : "(not a regular file)";
  return entries;
}

// A FIFO with no writer would block a build for good, and with it the lock
// on results/ that cron's next run waits for. At a page's log or snapshot,
// or at the watch list, it is named as a file that cannot be read, the
// other pages built as ever; in the site, it is replaced by the file that
// belongs there. A watch list fed through a FIFO is left to the run.
TEST(History, AFifoIsNamedOrReplacedAndNeverWaitedFor) {
  const struct {
    std::string fifo, err;
  } cases[] = {
      {"diff/a_diff", "pagewatch-history: cannot read ./diff/a_diff: not a regular file\n"},
      {"results/a", "pagewatch-history: cannot read ./results/a: not a regular file\n"},
      {".pagewatch/log/page-a", "pagewatch-history: cannot read ./.pagewatch/log/page-a: not a regular file\n"},
      {"curlfile.txt", "pagewatch-history: cannot read ./curlfile.txt: not a regular file\n"},
      {"site/index.html", ""},
      {"state", ""},
      {"site/page-a.1.html", ""}};
  for (const auto& c : cases) {
    Sandbox sandbox;
    const std::string list = "a\ncat a\nb\ncat b\n";
    sandbox.watch(list);
    for (const std::string version : {"1", "2"}) {
      sandbox.write("a", page("<p>a" + version + "</p>"));
      sandbox.write("b", page("<p>b" + version + "</p>"));
      ASSERT_EQ(sandbox.run().status, 0);
    }
    fixTimes(sandbox);
    ASSERT_EQ(history(sandbox, "--out site").status, 0);
    auto built = entriesIn(sandbox.path("site"));
    const std::string state = onlyState(sandbox);
    sandbox.mkdir(".pagewatch/log");
    sandbox.fifo(c.fifo == "state" ? state : c.fifo);
    if (c.fifo == "curlfile.txt") {
      sandbox.write("list", list);
      shellIn(sandbox.path(""), "timeout 20 sh -c 'cat list >curlfile.txt' & :");
    }
    const RunOutcome outcome = shellIn(sandbox.path(""), "TZ=UTC timeout 20 '" + History + "' --out site");
    EXPECT_EQ(outcome.err, c.err) << c.fifo;
    EXPECT_EQ(outcome.status, c.err.empty() ? 0 : 1) << c.fifo;
    auto now = entriesIn(sandbox.path("site"));
    EXPECT_EQ(
        entriesIn(sandbox.path(".pagewatch")).at(state.substr(state.find('/') + 1)).find("pagewatch-history state"), 0u)
        << c.fifo;
    if (c.fifo.starts_with("site/") || c.fifo == "curlfile.txt" || c.fifo == "state") EXPECT_EQ(now, built) << c.fifo;
    else EXPECT_EQ(now.at("page-b.1.html"), built.at("page-b.1.html")) << c.fifo;
    if (c.fifo == "curlfile.txt") {
      const RunOutcome run = shellIn(sandbox.path(""), "timeout 20 '" PAGEWATCH_BINARY "'");
      EXPECT_EQ(run.out, "./results/a: 0\n./results/b: 0\n\n");  // pages too small to score
      EXPECT_EQ(run.status, 0);
    }
  }
}

// Four runs of news: each a new nonce and a new time of update, the third
// a real change too.
void makeNoisyDirectory(const Sandbox& sandbox) {
  sandbox.watch("news\ncat news.html\n");
  const std::string ferries[] = {"hourly", "hourly", "every two hours", "every two hours"};
  for (int run = 0; run < 4; ++run) {
    sandbox.write("news.html",
                  page("<p nonce=\"n" + std::to_string(run * 7919) + "\">Harbour opens at 8.</p>\n" +
                       "<p>Updated at 10:0" + std::to_string(run) + "</p><p>Ferries run " + ferries[run] + ".</p>"));
    ASSERT_EQ(sandbox.run().status, 0);
  }
  fixTimes(sandbox);
}

const std::string NoiseRules = "ignore nonce=\"[^\"]*\"\nignore ^Updated at [0-9:]+$\n";

// The articles of a part, newest first.
std::vector<std::string> articlesOf(const std::string& part) {
  std::vector<std::string> articles;
  for (size_t at = part.find("<article "); at != std::string::npos; at = part.find("<article ", at + 1))
    articles.push_back(part.substr(at, part.find("</article>", at) - at));
  return articles;
}

// Noise under the rules stays on its page, greyed and folded with the whole
// change inside; the real change shows what the rules leave. The feed and
// the index know only the real change.
TEST(History, NoiseIsGreyedAndFoldedAndLeftOutOfTheFeed) {
  Sandbox sandbox;
  makeNoisyDirectory(sandbox);
  sandbox.write("pagewatch.rules", NoiseRules);
  const RunOutcome built = history(sandbox);
  ASSERT_EQ(built.status, 0) << built.err;
  EXPECT_EQ(built.err, "");
  const std::string part = sandbox.read("history/page-news.1.html");
  EXPECT_EQ(testing_support::markupProblem(part), "");
  const std::vector<std::string> articles = articlesOf(part);
  ASSERT_EQ(articles.size(), 3u);
  for (const size_t noise : {size_t{0}, size_t{2}}) {
    EXPECT_TRUE(articles[noise].starts_with("<article id=\"r" + std::to_string(3 - noise) + "\" class=\"noise\">"))
        << articles[noise];
    EXPECT_NE(articles[noise].find("<details><summary>noise under the rules: +2 \xE2\x88\x92"
                                   "2</summary>\n<div class=\"diff\"><pre>"),
              std::string::npos)
        << articles[noise];
    EXPECT_NE(articles[noise].find("+      Updated at 10:<ins>0"), std::string::npos);
  }
  const std::string& real = articles[1];
  EXPECT_TRUE(real.starts_with("<article id=\"r2\">")) << real;
  EXPECT_NE(real.find("<span class=\"counts\">+1 \xE2\x88\x92"
                      "1</span>"),
            std::string::npos)
      << real;
  EXPECT_NE(real.find("Under the rules"), std::string::npos);
  EXPECT_NE(real.find("+      Ferries run <ins>every two hours</ins>."), std::string::npos) << real;
  EXPECT_EQ(real.find("nonce"), std::string::npos) << real;
  EXPECT_EQ(real.find("Updated"), std::string::npos) << real;
  EXPECT_NE(part.find("article.noise{"), std::string::npos);

  const std::string feed = sandbox.read("history/feed.atom");
  EXPECT_EQ(feedIds(sandbox).size(), 1u);
  const std::vector<std::pair<std::string, std::string>> entries = {
      {"news: changed, +1 \xE2\x88\x92"
       "1",
       "2026-01-01T10:02:00+00:00"}};
  EXPECT_EQ(entryTimes(feed), entries);
  EXPECT_NE(feed.find("every two hours"), std::string::npos);
  EXPECT_EQ(feed.find("nonce"), std::string::npos);
  const std::string index = sandbox.read("history/index.html");
  EXPECT_NE(index.find("1 change in its log."), std::string::npos) << index;
  EXPECT_EQ(countOf(index, "<rect "), 1u);
  EXPECT_EQ(index.find("article.noise{"), std::string::npos);
}

// The rules apply to what is shown, never to what is logged: a rule added
// after the fact silences past noise at the next build, and removed, brings
// it back; each rebuild gives the bytes of a fresh build. A rule that
// changes no line told leaves every file as it was.
TEST(History, ARuleAddedAfterTheFactSilencesPastNoise) {
  Sandbox sandbox;
  makeNoisyDirectory(sandbox);
  for (const std::string perPart : {"1", "100"}) {
    const std::string options = "--records-per-page " + perPart;
    ASSERT_EQ(history(sandbox, options).status, 0);
    const std::map<std::string, std::string> unruled = siteIn(sandbox.path("history"));
    EXPECT_EQ(feedIds(sandbox).size(), 3u);
    sandbox.write("pagewatch.rules", NoiseRules);
    ASSERT_EQ(history(sandbox, options).status, 0);
    EXPECT_EQ(siteDifference(siteIn(sandbox.path("history")), freshSite(sandbox, options)), "") << options;
    EXPECT_EQ(feedIds(sandbox).size(), 1u);
    EXPECT_EQ(countOf(siteIn(sandbox.path("history"))["index.html"], "1 change in its log."), 1u);

    const auto states = treeStatesOf(sandbox.path("history"));
    sandbox.write("pagewatch.rules", NoiseRules + "notify json://localhost\nalert-after 3\n");
    ASSERT_EQ(history(sandbox, options).status, 0);
    EXPECT_TRUE(treeStatesOf(sandbox.path("history")) == states) << options;

    shellIn(sandbox.path(""), "rm pagewatch.rules");
    ASSERT_EQ(history(sandbox, options).status, 0);
    EXPECT_EQ(siteDifference(siteIn(sandbox.path("history")), unruled), "") << options;
    EXPECT_EQ(feedIds(sandbox).size(), 3u);
    shellIn(sandbox.path(""), "rm -rf history fresh");
  }
}

// within: only the element counts, so a change outside it is noise and one
// inside shows only its lines; one that matches nothing shows the change
// whole, warned of on the page and in the feed.
TEST(History, WithinLimitsTheChangeAndWarnsWhenItMatchesNothing) {
  Sandbox sandbox;
  sandbox.watch("shop\ncat shop.html\n");
  const std::pair<std::string, std::string> runs[] = {{"10", "Spring sale"}, {"10", "Summer sale"}, {"12", "Autumn"}};
  for (const auto& [price, banner] : runs) {
    sandbox.write("shop.html", page("<h1>" + banner + "</h1><div id=\"price\"><b>Price</b> " + price +
                                    " EUR</div><p>Free delivery</p>"));
    ASSERT_EQ(sandbox.run().status, 0);
  }
  fixTimes(sandbox);
  sandbox.write("pagewatch.rules", "page shop\nwithin <div id=\"price\"\n");
  ASSERT_EQ(history(sandbox).status, 0);
  std::vector<std::string> articles = articlesOf(sandbox.read("history/page-shop.1.html"));
  ASSERT_EQ(articles.size(), 2u);
  EXPECT_TRUE(articles[1].starts_with("<article id=\"r1\" class=\"noise\">")) << articles[1];
  EXPECT_NE(articles[0].find("<span class=\"counts\">+1 \xE2\x88\x92"
                             "1</span>"),
            std::string::npos)
      << articles[0];
  EXPECT_NE(articles[0].find("+       <ins>12</ins> EUR"), std::string::npos) << articles[0];
  EXPECT_EQ(articles[0].find("Autumn"), std::string::npos) << articles[0];
  EXPECT_EQ(articles[0].find("warning"), std::string::npos);

  sandbox.write("pagewatch.rules", "page shop\nwithin <div id=\"cost\"\n");
  ASSERT_EQ(history(sandbox).status, 0);
  const std::string warning =
      "<p><strong>warning:</strong> pagewatch.rules:2: within &quot;&lt;div id=&quot;cost&quot;&quot; matches no "
      "line of shop before or now: the change is shown whole</p>";
  articles = articlesOf(sandbox.read("history/page-shop.1.html"));
  ASSERT_EQ(articles.size(), 2u);
  for (const std::string& article : articles) {
    EXPECT_NE(article.find(warning), std::string::npos) << article;
    EXPECT_EQ(article.find("class=\"noise\""), std::string::npos) << article;
  }
  EXPECT_NE(articles[0].find("+      <ins>Autumn</ins>"), std::string::npos) << articles[0];
  EXPECT_EQ(feedIds(sandbox).size(), 2u);
  EXPECT_EQ(countOf(sandbox.read("history/feed.atom"), "matches no line of shop"), 2u);
}

// Each mistake of the rules file is named with its line and the build
// exits 1, the good lines applied all the same; a file that cannot be read
// is named, and no rule applies.
TEST(History, ABrokenRulesFileIsNamedAndItsGoodLinesApply) {
  Sandbox sandbox;
  makeNoisyDirectory(sandbox);
  sandbox.write("pagewatch.rules", NoiseRules + "ignore (\nsilence all\n");
  const RunOutcome broken = history(sandbox);
  EXPECT_EQ(broken.status, 1);
  EXPECT_TRUE(std::regex_match(broken.err, std::regex("pagewatch-history: pagewatch.rules:3: [^\n]+\n"
                                                      "pagewatch-history: pagewatch.rules:4: [^\n]+\n")))
      << broken.err;
  EXPECT_EQ(feedIds(sandbox).size(), 1u);
  EXPECT_EQ(countOf(sandbox.read("history/page-news.1.html"), "class=\"noise\""), 2u);

  shellIn(sandbox.path(""), "rm pagewatch.rules && mkdir pagewatch.rules");
  const RunOutcome unreadable = history(sandbox);
  EXPECT_EQ(unreadable.status, 1);
  EXPECT_TRUE(unreadable.err.starts_with("pagewatch-history: pagewatch.rules: ")) << unreadable.err;
  EXPECT_EQ(countOf(unreadable.err, "\n"), 1u) << unreadable.err;
  EXPECT_EQ(feedIds(sandbox).size(), 3u);
  EXPECT_EQ(sandbox.read("history/page-news.1.html").find("noise"), std::string::npos);
}

}  // namespace

// Two working directories, north and south, that both watch a page news:
// north's changes once, south's twice.
void makeTwoWatchDirectories(const Sandbox& sandbox) {
  for (const std::string dir : {"north", "south"}) {
    for (const std::string sub : {"", "/results", "/diff"}) sandbox.mkdir(dir + sub);
    sandbox.write(dir + "/curlfile.txt", "news\ncat news.html\n");
  }
  const std::string north[] = {"<p>Harbour opens at 8.</p>", "<p>Harbour opens at 9.</p>"};
  const std::string south[] = {"<p>Tickets on sale.</p>", "<p>Few tickets left.</p>", "<p>Sold out.</p>"};
  for (size_t run = 0; run < 3; ++run) {
    sandbox.write("north/news.html", page(north[std::min<size_t>(run, 1)]));
    sandbox.write("south/news.html", page(south[run]));
    for (const std::string dir : {"north", "south"})
      ASSERT_EQ(shellIn(sandbox.path(dir), "'" PAGEWATCH_BINARY "' >/dev/null").status, 0);
  }
}

size_t titlesOf(const Sandbox& sandbox, const std::string& page) {
  size_t n = 0;
  for (const auto& [title, updated] : entryTimes(sandbox.read("history/feed.atom")))
    n += title.starts_with(page + ": ");
  return n;
}

TEST(History, OneSiteOverSeveralWorkingDirectories) {
  Sandbox sandbox(false);
  makeTwoWatchDirectories(sandbox);
  const RunOutcome built = history(sandbox, "north south");
  ASSERT_EQ(built.status, 0) << built.err;
  EXPECT_EQ(built.err, "");
  const std::string index = sandbox.read("history/index.html");
  for (const std::string link : {"page-north_2Fnews.1.html", "page-south_2Fnews.1.html"})
    EXPECT_NE(index.find("href=\"" + link + "\""), std::string::npos) << link;
  // Each page from its own directory, its logs named as in it.
  const std::string north = sandbox.read("history/page-north_2Fnews.1.html");
  const std::string south = sandbox.read("history/page-south_2Fnews.1.html");
  EXPECT_NE(north.find("History of north/news"), std::string::npos);
  EXPECT_NE(north.find("north/diff/news_diff"), std::string::npos);
  EXPECT_NE(north.find("Harbour opens at"), std::string::npos);
  EXPECT_EQ(north.find("tickets"), std::string::npos);
  EXPECT_NE(south.find("tickets"), std::string::npos);
  EXPECT_EQ(south.find("Harbour"), std::string::npos);
  EXPECT_EQ(titlesOf(sandbox, "north/news"), 1u);
  EXPECT_EQ(titlesOf(sandbox, "south/news"), 2u);
  EXPECT_EQ(feedIds(sandbox).size(), 3u);
  // Each directory caught up in itself; the build's state in the first.
  EXPECT_TRUE(sandbox.exists("north/.pagewatch/seen/page-news"));
  EXPECT_TRUE(sandbox.exists("south/.pagewatch/seen/page-news"));
  EXPECT_EQ(filesIn(sandbox.path("north/.pagewatch")).size(), 3u);
  EXPECT_EQ(filesIn(sandbox.path("south/.pagewatch")), std::vector<std::string>({"log", "seen"}));
  EXPECT_FALSE(sandbox.exists(".pagewatch"));
  const auto states = treeStatesOf(sandbox.path(""));
  ASSERT_EQ(history(sandbox, "north south").status, 0);
  EXPECT_EQ(treeStatesOf(sandbox.path("")), states) << "a rebuild with nothing new wrote a file";

  // A change in one directory is one more entry, and the rebuild gives the
  // bytes of a fresh build.
  sandbox.write("south/news.html", page("<p>Extra show added.</p>"));
  ASSERT_EQ(shellIn(sandbox.path("south"), "'" PAGEWATCH_BINARY "' >/dev/null").status, 0);
  ASSERT_EQ(history(sandbox, "north south").status, 0);
  EXPECT_EQ(titlesOf(sandbox, "south/news"), 3u);
  EXPECT_EQ(feedIds(sandbox).size(), 4u);
  ASSERT_EQ(history(sandbox, "--out fresh north south").status, 0);
  EXPECT_EQ(siteDifference(siteIn(sandbox.path("history")), siteIn(sandbox.path("fresh"))), "");
}

// A build takes the lock of each of its directories before it reads any:
// a run going on in one holds it up.
TEST(History, ABuildWaitsForARunInAnyOfItsDirectories) {
  Sandbox sandbox(false);
  makeTwoWatchDirectories(sandbox);
  const int results = ::open(sandbox.path("south/results").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(results, 0);
  ASSERT_EQ(::flock(results, LOCK_EX), 0);  // as a run holds it
  struct stat st {};
  ASSERT_EQ(::fstat(results, &st), 0);
  ASSERT_EQ(std::system(("cd '" + sandbox.path("") + "' && { timeout 20 '" + History +
                         "' north south >/dev/null 2>&1; echo $? >status.tmp; mv status.tmp status; } &")
                            .c_str()),
            0);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!flockAwaited(st.st_ino) && !sandbox.exists("status") && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_TRUE(flockAwaited(st.st_ino)) << "the build did not wait for the lock";
  EXPECT_FALSE(sandbox.exists("north/.pagewatch")) << "the build read a directory before it held every lock";
  EXPECT_FALSE(sandbox.exists("history"));
  ::close(results);
  while (!sandbox.exists("status") && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(sandbox.read("status"), "0\n");
  EXPECT_TRUE(sandbox.exists("history/page-south_2Fnews.1.html"));
}

// One directory named is the site built in it; several are refused, before
// anything is written, when the site cannot tell them apart or one cannot
// be read.
TEST(History, WorkingDirectoriesItCannotBuildFrom) {
  Sandbox sandbox(false);
  makeTwoWatchDirectories(sandbox);
  ASSERT_EQ(shellIn(sandbox.path("north"), "TZ=UTC '" + History + "' --out ../inside").status, 0);
  ASSERT_EQ(history(sandbox, "--out alone north/").status, 0);
  EXPECT_EQ(siteDifference(siteIn(sandbox.path("inside")), siteIn(sandbox.path("alone"))), "");
  for (const std::string dir : {"other", "other/north", "bare"}) sandbox.mkdir(dir);
  const struct {
    std::string args, err;
  } cases[] = {
      {"north other/north", "cannot name other/north in the site: another working directory is named north"},
      {"north ./north", "cannot name ./north in the site: another working directory is named north"},
      {"north missing", "cannot open missing: No such file or directory"},
      {"north bare", "cannot read bare/curlfile.txt: No such file or directory"},
  };
  for (const auto& c : cases) {
    const RunOutcome refused = history(sandbox, "--out refused " + c.args);
    EXPECT_EQ(refused.status, 1) << c.args;
    EXPECT_EQ(refused.err, "pagewatch-history: " + c.err + "\n") << c.args;
    EXPECT_FALSE(sandbox.exists("refused")) << c.args;
  }
}
