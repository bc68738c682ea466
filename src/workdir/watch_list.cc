// SPDX-License-Identifier: MIT
#include "workdir/watch_list.h"

#include <sys/stat.h>

#include "workdir/files.h"
#include "workdir/paths.h"

namespace pagewatch {

// Cuts the watch list's text into lines and pairs them into entries. The lines are views into the
// text, which must outlive them, while the entries own copies.
std::vector<std::string_view> splitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  for (;;) {
    size_t lf = text.find('\n');
    lines.push_back(text.substr(0, lf));
    if (lf == std::string_view::npos) return lines;
    text.remove_prefix(lf + 1);
  }
}

std::vector<WatchEntry> pairEntries(const std::vector<std::string_view>& lines) {
  std::vector<WatchEntry> list;
  // Tested as i + 1, since size() - 1 would wrap round on an empty vector.
  for (size_t i = 0; i + 1 < lines.size(); i += 2) list.push_back({std::string(lines[i]), std::string(lines[i + 1])});
  return list;
}

int readWatchList(std::string& text) {
  struct stat st {};
  return readWhole(std::string(workdir::WatchListPath), text, st);
}

}  // namespace pagewatch
