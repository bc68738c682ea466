// SPDX-License-Identifier: MIT
// The real pages that the benchmarks read, by file name, in name order.
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

// Pairs each .html file's name with its bytes, read whole into memory.
inline std::vector<std::pair<std::string, std::string>> benchPages() {
  std::vector<std::filesystem::path> paths;
  std::error_code ec;
  // With ec, a directory that cannot be opened gives an empty range instead of an exception, and
  // the result is then an empty vector.
  for (const auto& entry : std::filesystem::directory_iterator(PAGEWATCH_BENCH_PAGES, ec))
    if (entry.path().extension() == ".html") paths.push_back(entry.path());
  // Directory iteration has no defined order; sorting keeps it the same from run to run.
  std::sort(paths.begin(), paths.end());
  std::vector<std::pair<std::string, std::string>> pages;
  for (const auto& p : paths) {
    std::ifstream in(p, std::ios::binary);
    pages.emplace_back(p.filename().string(),
                       std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
  }
  return pages;
}

}  // namespace testing_support
