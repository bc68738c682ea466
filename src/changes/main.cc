// SPDX-License-Identifier: MIT
// pagewatch-changes: reads a pagewatch report on standard input and shows
// what changed on its pages; prints nothing when nothing did.
#include <unistd.h>

#include <charconv>
#include <optional>
#include <string>
#include <string_view>

#include "changes/changes.h"
#include "workdir/files.h"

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

// Exits with 2 after a word on what is wrong and the usage.
[[noreturn]] void wrongOption(const std::string& what) {
  (void)pagewatch::writeAll(STDERR_FILENO, "pagewatch-changes: " + what + "\n" + std::string(Usage));
  ::_exit(2);
}

pagewatch::changes::Options parseOptions(int argc, char** argv) {
  using pagewatch::changes::Form;
  pagewatch::changes::Options options;
  bool formGiven = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      (void)pagewatch::writeAll(STDOUT_FILENO, Usage);
      ::_exit(0);
    } else if (arg == "--version") {
      (void)pagewatch::writeAll(STDOUT_FILENO, "pagewatch-changes " PAGEWATCH_VERSION "\n");
      ::_exit(0);
    } else if (arg == "--json" || arg == "--raw") {
      if (formGiven) wrongOption("--json and --raw exclude each other");
      options.form = arg == "--json" ? Form::Json : Form::Raw;
      formGiven = true;
    } else if (arg == "--max-lines" || arg.starts_with("--max-lines=")) {
      const std::string_view value = arg == "--max-lines" ? (i + 1 < argc ? argv[++i] : "") : arg.substr(12);
      const std::optional<size_t> lines = count(value);
      if (!lines) wrongOption("--max-lines wants a number of lines, not '" + std::string(value) + "'");
      options.maxLines = *lines;
    } else {
      wrongOption("unknown option " + std::string(arg));
    }
  }
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  const pagewatch::changes::Options options = parseOptions(argc, argv);
  const auto output = pagewatch::changes::changesOf(pagewatch::readRest(STDIN_FILENO), options);
  const bool written = pagewatch::writeAll(STDOUT_FILENO, output.out);
  (void)pagewatch::writeAll(STDERR_FILENO, output.err);  // nothing is left to tell a failure to
  return output.complete && written ? 0 : 1;
}
