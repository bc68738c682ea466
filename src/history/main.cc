// SPDX-License-Identifier: MIT
// pagewatch-history: builds a static site of every page's changes, with an
// Atom feed, from pagewatch's working directory.
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "history/site.h"

namespace {

constexpr std::string_view Usage =
    "usage: pagewatch-history [--out DIR] [--records-per-page N] [--max-entries N] [--base-url URL]\n";

constexpr std::string_view Help =
    "Builds a static site of the changes that pagewatch logged: run it in pagewatch's\n"
    "working directory, after pagewatch. Reads curlfile.txt, diff/ and results/,\n"
    "never writes them, and writes index.html, feed.atom and one file per page.\n"
    "\n"
    "  --out DIR               the site's directory: new, empty or made by a build\n"
    "                          (default history)\n"
    "  --records-per-page N    changes per page file before it is split (default 100)\n"
    "  --max-entries N         changes in the feed and the timeline (default 50)\n"
    "  --base-url URL          where the site is served, for absolute links in the feed\n"
    "  --help, --version\n"
    "\n"
    "Exit status: 0 when everything was read and written, 1 when something was not\n"
    "(with a message on standard error), 2 for a wrong option.\n";

void print(FILE* to, std::string_view text) { std::fwrite(text.data(), 1, text.size(), to); }

std::optional<size_t> count(std::string_view text, size_t least) {
  size_t n = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (error != std::errc() || end != text.data() + text.size() || n < least) return std::nullopt;
  return n;
}

// Sets the option name to value; false for a value it does not take.
bool setOption(pagewatch::history::Options& options, std::string_view name, std::string_view value) {
  if (name == "--out") {
    options.outDir = value;
    return !value.empty();
  }
  if (name == "--base-url") {
    options.baseUrl = value;
    return value.starts_with("http://") || value.starts_with("https://");
  }
  const std::optional<size_t> n = count(value, name == "--records-per-page" ? 1 : 0);
  if (!n) return false;
  (name == "--records-per-page" ? options.recordsPerPage : options.maxEntries) = *n;
  return true;
}

int wrongUse(const std::string& message) {
  print(stderr, "pagewatch-history: " + message + "\n");
  print(stderr, Usage);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  pagewatch::history::Options options;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i], value;
    if (arg == "--help") return print(stdout, Usage), print(stdout, Help), 0;
    if (arg == "--version") return print(stdout, "pagewatch-history " PAGEWATCH_VERSION "\n"), 0;
    const size_t equals = arg.find('=');
    const std::string_view name = arg.substr(0, equals);
    if (name != "--out" && name != "--records-per-page" && name != "--max-entries" && name != "--base-url")
      return wrongUse("unknown option " + std::string(arg));
    if (equals != std::string_view::npos) value = arg.substr(equals + 1);
    else if (i + 1 < argc) value = argv[++i];
    else return wrongUse(std::string(name) + " needs a value");
    if (!setOption(options, name, value))
      return wrongUse("bad value for " + std::string(name) + ": " + std::string(value));
  }
  const pagewatch::history::BuildResult result = pagewatch::history::buildSite(options);
  print(stderr, result.errors);
  return result.errors.empty() ? 0 : 1;
}
