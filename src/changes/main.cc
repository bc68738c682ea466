// SPDX-License-Identifier: MIT
// pagewatch-changes: reads a pagewatch report on standard input and shows
// what changed on its pages; prints nothing when nothing did.
#include <unistd.h>

#include <cerrno>

#include <charconv>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "catchup/catch_up.h"
#include "changes/changes.h"
#include "cli/usage.h"
#include "rules/rule_file.h"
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
    "nothing when no page changed, so cron mails only real changes. Like any\n"
    "filter it waits for its input: on a terminal, end it with Ctrl-D.\n"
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

// The catch-up of every page of the watch list. A list that cannot be read
// is said and passed over; a missing one watches nothing, as for pagewatch,
// and leaves the state as it is.
pagewatch::catchup::CatchUpResult catchUpList() {
  std::string list;
  const int error = pagewatch::readWatchList(list);
  if (error == ENOENT) return {};
  if (error != 0)
    return {"cannot read " + std::string(pagewatch::workdir::WatchListPath) + ": " + pagewatch::reasonOf(error) + "\n",
            false};
  return pagewatch::catchup::catchUp(pagewatch::pairEntries(pagewatch::splitLines(list)));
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
  // The report first: in pagewatch | pagewatch-changes the run holds the
  // lock until it has printed its report, which it prints at its end.
  const std::string report = pagewatch::readRest(STDIN_FILENO);
  const pagewatch::RunLock results{std::string(pagewatch::workdir::SnapshotDir)};
  const pagewatch::catchup::CatchUpResult caught = catchUpList();
  // The raw form is as logged: no rule applies to it.
  const std::string ruleMessages = options.form == pagewatch::changes::Form::Raw ? "" : takeRules(options);
  const auto output = pagewatch::changes::changesOf(report, options);
  const bool written = pagewatch::writeAll(STDOUT_FILENO, output.out);
  // Nothing is left to tell a failure to.
  (void)pagewatch::writeAll(STDERR_FILENO,
                            pagewatch::messageOf(program.name, caught.messages + ruleMessages + output.err));
  return caught.complete && ruleMessages.empty() && output.complete && written ? 0 : 1;
}
