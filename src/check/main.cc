// SPDX-License-Identifier: MIT
// pagewatch-check: checks the working directory as a pagewatch run would
// see it and prints one line per finding; with --try NAME, shows the
// snapshot that a run would store for that entry, and what the rules file
// makes of its change.
#include <unistd.h>

#include <optional>
#include <string>
#include <string_view>

#include "check/setup_check.h"
#include "check/try_entry.h"
#include "cli/usage.h"
#include "workdir/files.h"

namespace {

using pagewatch::writeAll;

constexpr std::string_view Name = "pagewatch-check";
enum Option { Try = pagewatch::FirstOwnOption };
constexpr option Options[] = {
    {"try", required_argument, nullptr, Try}, pagewatch::HelpEntry, pagewatch::VersionEntry, {}};

constexpr std::string_view Usage =
    "usage: pagewatch-check [--try NAME]\n"
    "Checks the working directory as a pagewatch run would see it: results/ and\n"
    "diff/, every line and entry of curlfile.txt, the snapshots and change logs\n"
    "stored so far, and pagewatch.rules when it is there. Prints one line per\n"
    "finding, \"curlfile.txt:LINE: error: ...\", \"PATH: warning: ...\" or\n"
    "\"PATH: note: ...\", and nothing when all is well. Runs no command.\n"
    "  --try NAME  run the entry NAME's command and print the snapshot a run would\n"
    "              store, then (on standard error) its size and whether it can be\n"
    "              scored and, for a page with rules, the change from its stored\n"
    "              snapshot under them and what each rule took out; results/ and\n"
    "              diff/ are left as they are\n"
    "  --help, -h  this text\n"
    "  --version   the version\n"
    "Exit status: 0 with no findings or notes only, 1 with errors or warnings (or\n"
    "no entry NAME), 2 for a wrong option. See man pagewatch-check.\n";

int check() {
  using pagewatch::check::Severity;
  std::string out;
  bool toMend = false;
  for (const auto& finding : pagewatch::check::checkSetup()) {
    out += pagewatch::check::formatFinding(finding);
    toMend |= finding.severity != Severity::Note;
  }
  return writeAll(STDOUT_FILENO, out) && !toMend ? 0 : 1;
}

int tryEntry(const std::string& name) {
  const auto tried = pagewatch::check::tryEntry(name);
  if (const auto* failure = std::get_if<std::string>(&tried)) {
    // The exit status tells the failure, whether or not the message got out.
    (void)writeAll(STDERR_FILENO, pagewatch::messageOf(Name, *failure));
    return 1;
  }
  const auto* outcome = std::get_if<pagewatch::check::TryOutcome>(&tried);
  bool written = writeAll(STDOUT_FILENO, outcome->snapshot);
  // A snapshot has no final line feed; on a terminal the summary then
  // starts a line of its own.
  if (::isatty(STDOUT_FILENO) && !outcome->snapshot.empty() && !outcome->snapshot.ends_with('\n'))
    written = writeAll(STDOUT_FILENO, "\n") && written;
  // The snapshot, on standard output, is what counts; all said of it goes
  // to standard error, so that the snapshot stays byte for byte.
  const pagewatch::check::RulesTried& rules = outcome->rules;
  (void)writeAll(STDERR_FILENO, pagewatch::messageOf(Name, outcome->summary) +
                                    pagewatch::messageOf(Name, rules.heading) + rules.diff +
                                    pagewatch::messageOf(Name, rules.notes));
  return written ? 0 : 1;
}

}  // namespace

int main(int argc, char* argv[]) {
  std::optional<std::string> entry;
  const auto take = [&](int, const char* name) {
    entry = name;
    return std::optional<std::string>();
  };
  if (const std::optional<int> status = pagewatch::readOptions({Name, Usage, Options}, argc, argv, take))
    return *status;
  return entry ? tryEntry(*entry) : check();
}
