// SPDX-License-Identifier: MIT
// The watch list: pairs of lines, a page's name then the shell command line
// that prints the page. Read as bytes, with no decoding, comments, escaping
// or trimming: only "\n" ends a line, so a CR stays part of its line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pagewatch {

struct WatchEntry {
  std::string name;
  std::string command;
};

// The text cut at every "\n": k line feeds give k + 1 lines, the last one
// empty when the text ends with a line feed.
std::vector<std::string_view> splitLines(std::string_view text);

// Lines 2i and 2i + 1 make entry i; an unpaired last line is dropped.
// Empty lines pair like any other.
std::vector<WatchEntry> pairEntries(const std::vector<std::string_view>& lines);

// The companions' read of ./curlfile.txt into text: a regular file only,
// so that none of them waits on a FIFO or takes from it the list its
// writer meant for a run (pagewatch itself reads whatever is there). 0, or
// why not: an errno, or NotRegularFile (see files.h's reasonOf).
[[nodiscard]] int readWatchList(std::string& text);

}  // namespace pagewatch
