// SPDX-License-Identifier: MIT
// A build of the site, run in pagewatch's working directory or given
// several: reads each one's curlfile.txt, diff/ and results/ (never writing
// them) and writes the output directory, one that is new, empty or made by
// a build: index.html, feed.atom and the files of every page.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace pagewatch::history {

struct Options {
  std::string outDir = "history";
  size_t recordsPerPage = 100;
  size_t maxEntries = 50;
  std::string baseUrl;  // "" for relative links
  // The working directories the site is built from, none for the current
  // one; with several, each page's name is its directory's base name, "/"
  // and its name in the directory's watch list.
  std::vector<std::string> workdirs;
};

struct BuildResult {
  std::string errors;  // one line each, for standard error
  size_t written = 0;  // files written, as opposed to found unchanged
};

BuildResult buildSite(const Options& options);

}  // namespace pagewatch::history
