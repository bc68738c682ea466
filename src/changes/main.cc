// SPDX-License-Identifier: MIT
// pagewatch-changes: reads a pagewatch report on standard input and shows
// what changed on its pages; prints nothing when nothing did.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <charconv>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "catchup/catch_up.h"
#include "changes/changes.h"
#include "cli/usage.h"
#include "rules/rule_file.h"
#include "workdir/command_line.h"
#include "workdir/files.h"
#include "workdir/paths.h"
#include "workdir/run_lock.h"
#include "workdir/watch_list.h"

namespace {

constexpr std::string_view Usage =
    "usage: pagewatch | pagewatch-changes [--json | --raw] [--max-lines N]\n"
    "\n"
    "Reads a pagewatch report on standard input, in pagewatch's working\n"
    "directory, and shows what changed on each page since the run before:\n"
    "a unified diff from the page before to the page now, or one line for a\n"
    "page that came back empty or could not be stored or logged. Prints\n"
    "nothing when no page changed, so cron mails only real changes. More\n"
    "than one page shown opens with a line that sums them up, and each page's\n"
    "URL is under its header when its command is a curl call. Its input is\n"
    "a pipe or a file, never a terminal.\n"
    "The rules in ./pagewatch.rules, when there, say what of each change is\n"
    "told (see man 5 pagewatch.rules).\n"
    "\n"
    "  --json         one JSON object per shown page, one a line\n"
    "  --raw          report lines below 90 and their records, as logged\n"
    "  --max-lines N  diff lines shown per page (default 200; 0 for all)\n"
    "  --help         this text\n"
    "  --version      the version\n"
    "\n"
    "Exit status: 0 when everything could be read, 1 when something could\n"
    "not (with a message on standard error), 2 for a wrong option.\n"
    "See man pagewatch-changes.\n";

// Takes the whole text as a decimal number or refuses it: "20x" stops before the x, "-1" has no
// digit to start with, and a number too large for size_t sets error. "0" is accepted.
std::optional<size_t> count(std::string_view text) {
  size_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

enum Option { Json = pagewatch::FirstOwnOption, Raw, MaxLines };
constexpr option Options[] = {{"json", no_argument, nullptr, Json},
                              {"raw", no_argument, nullptr, Raw},
                              {"max-lines", required_argument, nullptr, MaxLines},
                              pagewatch::HelpEntry,
                              pagewatch::VersionEntry,
                              {}};

// The options taken into options; a word on what is wrong with one.
std::optional<std::string> take(pagewatch::changes::Options& options, bool& formGiven, int option, const char* value) {
  using pagewatch::changes::Form;
  if (option == MaxLines) {
    const std::optional<size_t> lines = count(value);
    if (!lines) return "--max-lines wants a number of lines, not '" + std::string(value) + "'";
    options.maxLines = *lines;
    return std::nullopt;
  }
  if (formGiven) return "--json and --raw exclude each other";
  options.form = option == Json ? Form::Json : Form::Raw;
  formGiven = true;
  return std::nullopt;
}

// The URL of each name whose command fetches one, from its first entry that
// does.
std::map<std::string, std::string> urlsOf(const std::vector<pagewatch::WatchEntry>& entries) {
  std::map<std::string, std::string> urls;
  for (const pagewatch::WatchEntry& entry : entries)
    if (std::optional<std::string> url = pagewatch::fetchedUrlOf(entry.command))
      urls.try_emplace(entry.name, std::move(*url));
  return urls;
}

// The catch-up of every page of the watch list, and each page's URL into
// options. A list that cannot be read is said and passed over; a missing
// one watches nothing, as for pagewatch, and leaves the state as it is.
pagewatch::catchup::CatchUpResult catchUpList(pagewatch::changes::Options& options) {
  std::string list;
  const int error = pagewatch::readWatchList(list);
  if (error == ENOENT) return {};
  if (error != 0)
    return {"cannot read " + std::string(pagewatch::workdir::WatchListPath) + ": " + pagewatch::reasonOf(error) + "\n",
            false};
  const std::vector<pagewatch::WatchEntry> entries = pagewatch::pairEntries(pagewatch::splitLines(list));
  options.urls = urlsOf(entries);
  return pagewatch::catchup::catchUp(entries);
}

// Whether results/ is here; else says that nothing is stored without it.
bool resultsHere(std::string_view program) {
  struct stat st;
  const std::string dir(pagewatch::workdir::SnapshotDirName);
  if (::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return true;
  (void)pagewatch::writeAll(STDERR_FILENO,
                            pagewatch::messageOf(program, "no " + dir + "/ directory here: pagewatch stores and " +
                                                              "reports nothing without it (mkdir " + dir + ")"));
  return false;
}

// The rules of the working directory, into options; each mistake in them
// (the good lines still apply) or why they cannot be read, a line each.
std::string takeRules(pagewatch::changes::Options& options) {
  std::variant<pagewatch::rules::RuleFile, std::string> read = pagewatch::rules::readRules();
  if (const std::string* error = std::get_if<std::string>(&read)) return *error + "\n";
  options.rules = std::move(std::get<pagewatch::rules::RuleFile>(read));
  std::string messages;
  for (const pagewatch::rules::RuleError& error : options.rules.errors()) messages += error.message() + "\n";
  return messages;
}

}  // namespace

int main(int argc, char** argv) {
  pagewatch::changes::Options options;
  bool formGiven = false;
  const pagewatch::Program program{"pagewatch-changes", Usage, Options};
  if (const std::optional<int> status = pagewatch::readOptions(
          program, argc, argv, [&](int option, const char* value) { return take(options, formGiven, option, value); }))
    return *status;
  // A report comes through a pipe or from a file; one typed would be a
  // mistake that waits for Ctrl-D.
  if (::isatty(STDIN_FILENO))
    return pagewatch::usageError(program.name,
                                 "reads pagewatch's report on standard input, not a terminal: "
                                 "pagewatch | pagewatch-changes");
  // The report first: in pagewatch | pagewatch-changes the run holds the
  // lock until it has printed its report, which it prints at its end.
  const std::string report = pagewatch::readRest(STDIN_FILENO);
  if (!resultsHere(program.name)) return 1;
  const pagewatch::RunLock results{std::string(pagewatch::workdir::SnapshotDir)};
  const pagewatch::catchup::CatchUpResult caught = catchUpList(options);
  // The raw form is as logged: no rule applies to it.
  const std::string ruleMessages = options.form == pagewatch::changes::Form::Raw ? "" : takeRules(options);
  const auto output = pagewatch::changes::changesOf(report, options);
  const bool written = pagewatch::writeAll(STDOUT_FILENO, output.out);
  // Nothing is left to tell a failure to.
  (void)pagewatch::writeAll(STDERR_FILENO,
                            pagewatch::messageOf(program.name, caught.messages + ruleMessages + output.err));
  return caught.complete && ruleMessages.empty() && output.complete && written ? 0 : 1;
}
