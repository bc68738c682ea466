// SPDX-License-Identifier: MIT
// pagewatch-history: builds a static site of every page's changes, with an
// Atom feed, from pagewatch's working directory.
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include "cli/usage.h"
#include "history/site.h"
#include "workdir/files.h"

namespace {

// Turns the command line into the options of a site build, runs the build and turns its errors
// into messages and an exit status. readOptions works by the Options table and calls back into
// take, which stores a value through setOption or answers with a message. The directories named go
// straight into the same options. When readOptions gives a status, the program ends with it before
// anything is built. This text and the table have to be kept in step by hand.
constexpr std::string_view Help =
    "usage: pagewatch-history [--out DIR] [--records-per-page N] [--max-entries N] [--base-url URL]\n"
    "                         [WORKDIR...]\n"
    "Builds a static site of the changes that pagewatch logged: run it in pagewatch's\n"
    "working directory, after pagewatch, or name several, each page's name then\n"
    "begun by its directory's name and \"/\". Reads curlfile.txt, diff/ and results/,\n"
    "never writes them, and writes index.html, feed.atom and one file per page; what\n"
    "a build keeps for the next lives in .pagewatch/ (of the first WORKDIR), never in\n"
    "the site.\n"
    "\n"
    "  --out DIR               the site's directory: new, empty or made by a build\n"
    "                          (default history)\n"
    "  --records-per-page N    changes per page file before it is split (default 100)\n"
    "  --max-entries N         changes in the feed and the timeline (default 50)\n"
    "  --base-url URL          where the site is served, for absolute links in the feed\n"
    "  --help, -h, --version\n"
    "\n"
    "Exit status: 0 when everything was read and written, 1 when something was not\n"
    "(with a message on standard error), 2 for a wrong option.\n";

enum Option { Out = pagewatch::FirstOwnOption, RecordsPerPage, MaxEntries, BaseUrl };
// The empty last entry ends the table, as getopt_long expects of such a list.
constexpr option Options[] = {{"out", required_argument, nullptr, Out},
                              {"records-per-page", required_argument, nullptr, RecordsPerPage},
                              {"max-entries", required_argument, nullptr, MaxEntries},
                              {"base-url", required_argument, nullptr, BaseUrl},
                              pagewatch::HelpEntry,
                              pagewatch::VersionEntry,
                              {}};

// The whole text must be a plain decimal number: "12x", "-1", " 5", an empty text and a number too
// large for size_t all give nothing, as does one below least.
std::optional<size_t> count(std::string_view text, size_t least) {
  size_t n = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (error != std::errc() || end != text.data() + text.size() || n < least) return std::nullopt;
  return n;
}

// Sets the option to value; false for a value it does not take.
bool setOption(pagewatch::history::Options& options, int option, std::string_view value) {
  if (option == Out) {
    options.outDir = value;
    return !value.empty();
  }
  if (option == BaseUrl) {
    options.baseUrl = value;
    return value.starts_with("http://") || value.starts_with("https://");
  }
  // Whatever is neither of the two options above is taken for a number, so a new option of another
  // type needs its own branch before this. A part of 0 changes is refused because PagePlan divides
  // by that size; 0 entries is a valid wish for an empty timeline.
  const std::optional<size_t> n = count(value, option == RecordsPerPage ? 1 : 0);
  if (!n) return false;
  (option == RecordsPerPage ? options.recordsPerPage : options.maxEntries) = *n;
  return true;
}

// The value must be one in the table, since the result of the search is used unchecked.
const char* nameOf(int val) {
  return std::find_if(std::begin(Options), std::end(Options), [&](const option& o) { return o.val == val; })->name;
}

}  // namespace

int main(int argc, char** argv) {
  pagewatch::history::Options options;
  const pagewatch::Program program{"pagewatch-history", Help, Options};
  // No value means the option was taken; a string is the message for the user.
  const auto take = [&](int val, const char* value) -> std::optional<std::string> {
    if (setOption(options, val, value)) return std::nullopt;
    return "bad value for --" + std::string(nameOf(val)) + ": " + value;
  };
  if (const std::optional<int> status = pagewatch::readOptions(program, argc, argv, take, &options.workdirs))
    return *status;
  const pagewatch::history::BuildResult result = pagewatch::history::buildSite(options);
  // Nothing is left to tell a failure to.
  (void)pagewatch::writeAll(STDERR_FILENO, pagewatch::messageOf(program.name, result.errors));
  return result.errors.empty() ? 0 : 1;
}
