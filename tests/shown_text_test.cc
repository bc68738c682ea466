// SPDX-License-Identifier: MIT
// What the mail and the site show of pages that cannot be shown as they
// are: a line of megabytes, control characters, a NUL byte. The real
// pagewatch, then pagewatch-changes and pagewatch-history, in fresh working
// directories.
#include <algorithm>
#include <regex>

#include <gtest/gtest.h>

#include "support/changes_pipe.h"

namespace {

using testing_support::changesOf;
using testing_support::RunOutcome;
using testing_support::runWith;
using testing_support::Sandbox;
using testing_support::shell;

RunOutcome history(const Sandbox& sandbox) { return shell(sandbox, "TZ=UTC '" PAGEWATCH_HISTORY_BINARY "'"); }

// The report of a run in which the page of `cat page` went from before to now.
std::string changedFrom(const Sandbox& sandbox, const std::string& before, const std::string& now) {
  sandbox.watch("p\ncat page\n");
  runWith(sandbox, {{"page", before}});
  return runWith(sandbox, {{"page", now}}).out;
}

bool isUtf8(const Sandbox& sandbox, const std::string& file) {
  return shell(sandbox, "iconv -f UTF-8 -t UTF-8 '" + file + "' >/dev/null").status == 0;
}

std::string repeated(const std::string& text, size_t times) {
  std::string out;
  out.reserve(text.size() * times);
  for (size_t i = 0; i < times; ++i) out += text;
  return out;
}

// A data: address of 21 MB in three-byte characters, one line of the
// snapshot: the mail, its JSON, the page file and the feed show a few KiB
// of each such line, cut between characters, and say how much they left out.
TEST(ShownText, ALineOfMegabytesIsCutShortWithWhatWasLeftOut) {
  Sandbox sandbox;
  const std::string report = changedFrom(sandbox, "<img src=\"data:" + repeated("\xE2\x82\xAC", 7'000'000) + "\">",
                                         "<img src=\"data:" + repeated("\xE2\x82\xA4", 7'000'000) + "\">");
  ASSERT_EQ(report, "./results/p: 0\n\n");
  const std::string snapshot = sandbox.read("results/p");
  const size_t lineStart = snapshot.find("<img"), lineEnd = snapshot.find('\n', lineStart);
  const std::string line = snapshot.substr(lineStart, lineEnd - lineStart);

  const RunOutcome mail = changesOf(sandbox, report);
  EXPECT_EQ(mail.status, 0);
  EXPECT_LT(mail.out.size(), 16u << 10);
  sandbox.write("mail", mail.out);
  EXPECT_TRUE(isUtf8(sandbox, "mail"));
  const size_t plus = mail.out.find("\n+" + line.substr(0, 20));
  ASSERT_NE(plus, std::string::npos) << mail.out.substr(0, 300);
  const std::string kept = mail.out.substr(plus + 2, mail.out.find('\n', plus + 1) - plus - 2);
  EXPECT_LE(kept.size(), 4096u);
  EXPECT_GE(kept.size(), 4094u);
  EXPECT_TRUE(line.starts_with(kept));
  const std::string leftOut = "\\ " + std::to_string(line.size() - kept.size()) + " more bytes of this line left out";
  EXPECT_TRUE(mail.out.substr(plus + 2 + kept.size()).starts_with("\n" + leftOut + "\n"));
  size_t notes = 0;
  for (size_t at = 0; (at = mail.out.find("\n" + leftOut + "\n", at)) != std::string::npos; ++at) ++notes;
  EXPECT_EQ(notes, 2u);  // the line before and the line now
  EXPECT_TRUE(mail.out.ends_with("\n... the whole record is in ./diff/p_diff\n")) << mail.out.substr(0, 300);

  const RunOutcome json = changesOf(sandbox, report, "--json");
  EXPECT_LT(json.out.size(), 16u << 10);
  sandbox.write("json", json.out);
  EXPECT_EQ(
      shell(sandbox, "jq -j '[.truncated, (.diff | test(\"more bytes of this line left out\"))] | @tsv' json").out,
      "true\ttrue");

  ASSERT_EQ(history(sandbox).status, 0);
  for (const std::string file : {"history/feed.atom", "history/page-p.1.html"}) {
    EXPECT_LT(sandbox.read(file).size(), 64u << 10) << file;
    const RunOutcome xml = shell(sandbox, "xmllint --noout '" + file + "'");
    EXPECT_EQ(xml.status, 0) << file << xml.err;
    EXPECT_EQ(xml.err, "") << file;
    EXPECT_TRUE(isUtf8(sandbox, file)) << file;
  }
  EXPECT_NE(sandbox.read("history/page-p.1.html").find(leftOut), std::string::npos);
}

// ESC, BEL, the other C0 controls and DEL in a page's changed line reach
// the mail as the pictures the site shows, tabs and line feeds as they
// are; --raw keeps the record's bytes.
TEST(ShownText, ControlCharactersReachTheMailAsTheirPictures) {
  Sandbox sandbox;
  std::string controls;
  for (int c = 1; c < 0x20; ++c)
    if (c != '\n' && c != '\r') controls += static_cast<char>(c);  // a CR ends a line of the layout
  const std::string report = changedFrom(sandbox, "<p>one</p>", "<p>\x1b[2J\x07 " + controls + "\x7f z</p>");
  const RunOutcome mail = changesOf(sandbox, report);
  EXPECT_EQ(mail.status, 0);
  EXPECT_FALSE(std::any_of(mail.out.begin(), mail.out.end(), [](char c) {
    return (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n') || c == '\x7f';
  })) << mail.out;
  // U+241B [2J U+2407, then U+2401 to U+241F but U+240A and U+240D, a tab among them, and U+2421.
  std::string pictures;
  for (const char c : controls) pictures += c == '\t' ? std::string("\t") : std::string("\xE2\x90") + char(0x80 + c);
  const std::string shown = "\xE2\x90\x9B[2J\xE2\x90\x87 " + pictures + "\xE2\x90\xA1 z";
  EXPECT_NE(mail.out.find("\n+  " + shown + "\n"), std::string::npos) << mail.out;

  ASSERT_EQ(history(sandbox).status, 0);
  EXPECT_NE(sandbox.read("history/page-p.1.html").find(shown), std::string::npos);
  EXPECT_NE(changesOf(sandbox, report, "--raw").out.find("\n<   \x1b[2J\x07 " + controls + "\x7f z\n"),
            std::string::npos);
}

// diff takes a page with a NUL byte for a binary file and logs one line
// in place of hunks: the mail and the site say the page changed in a way
// diff does not show, with no count of lines.
TEST(ShownText, APageWithANulByteIsAChangeDiffDoesNotShow) {
  Sandbox sandbox;
  sandbox.watch("p\nprintf '<p>a\\0b</p>\\n'; cat part\n");
  runWith(sandbox, {{"part", "one"}});
  const std::string report = runWith(sandbox, {{"part", "two"}}).out;
  ASSERT_NE(sandbox.read("diff/p_diff").find("\nBinary files ./results/p_new and ./results/p differ\n"),
            std::string::npos);
  const std::string note =
      "The page changed in a way diff does not show: a NUL byte in one of the snapshots made diff take them for "
      "binary files, so the record holds none of their lines.";
  const RunOutcome mail = changesOf(sandbox, report);
  EXPECT_TRUE(std::regex_match(mail.out, std::regex("p: changed, score 0, [^\n]+\n" + note + "\n"))) << mail.out;
  EXPECT_EQ(mail.status, 0);
  sandbox.write("json", changesOf(sandbox, report, "--json").out);
  EXPECT_EQ(shell(sandbox, "jq -j '[.state, .binary, .diff, .added, .removed, .truncated] | @tsv' json").out,
            "changed\ttrue\t\t0\t0\tfalse");

  ASSERT_EQ(history(sandbox).status, 0);
  const std::string page = sandbox.read("history/page-p.1.html"), index = sandbox.read("history/index.html"),
                    feed = sandbox.read("history/feed.atom");
  EXPECT_NE(page.find("<span class=\"state\">changed, not shown by diff</span></h2>"), std::string::npos) << page;
  EXPECT_NE(page.find("<p>" + note + "</p>"), std::string::npos);
  EXPECT_NE(index.find("p: <span class=\"state\">changed, not shown by diff</span></li>"), std::string::npos) << index;
  EXPECT_NE(feed.find("<title>p: changed, not shown by diff</title>"), std::string::npos) << feed;
  EXPECT_NE(feed.find("&lt;p&gt;" + note + "&lt;/p&gt;"), std::string::npos) << feed;
  for (const std::string& file : {page, index, feed}) {
    EXPECT_EQ(file.find("+0 \xE2\x88\x92"
                        "0"),
              std::string::npos);  // lineCounts(0, 0)
    EXPECT_EQ(file.find("Binary files"), std::string::npos);
  }
}

}  // namespace
