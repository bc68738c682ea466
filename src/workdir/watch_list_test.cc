// SPDX-License-Identifier: MIT
#include "workdir/watch_list.h"

#include <gtest/gtest.h>

namespace pagewatch {
namespace {

using namespace std::literals;

// Checks the cutting of text into lines and then, through pairs(), their pairing into entries.
TEST(SplitLines, CutsAtEveryLineFeedOnly) {
  // The s and sv suffixes carry a literal's length, so that case goes on past its NUL byte.
  struct {
    std::string text;
    std::vector<std::string_view> lines;
  } cases[] = {
      {"", {""}},
      {"\n", {"", ""}},
      {"a\nb", {"a", "b"}},
      {"a\r\nb\r\n", {"a\r", "b\r", ""}},
      {"a\n\nb\n", {"a", "", "b", ""}},
      {"x\0y\nz"s, {"x\0y"sv, "z"}},
  };
  for (const auto& c : cases) EXPECT_EQ(splitLines(c.text), c.lines) << c.text;
}

// Copied into std::pair, as WatchEntry has no == to compare by.
std::vector<std::pair<std::string, std::string>> pairs(std::string_view text) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const WatchEntry& entry : pairEntries(splitLines(text))) out.emplace_back(entry.name, entry.command);
  return out;
}

// An empty line shifts the pairs after it: in "a\nA\n\nb\nB\n" it becomes a name with the command
// "b", and "B" pairs with the empty line after the last line feed.
TEST(Entries, PairByPositionAndDropAnUnpairedLastLine) {
  using P = std::vector<std::pair<std::string, std::string>>;
  struct {
    std::string text;
    P entries;
  } cases[] = {
      {"", {}},
      {"news\nCMD", {{"news", "CMD"}}},
      {"news\nCMD\n", {{"news", "CMD"}}},
      {"a\nA\nb", {{"a", "A"}}},
      {"a\nA\nb\n", {{"a", "A"}, {"b", ""}}},
      {"a\nA\n\n", {{"a", "A"}, {"", ""}}},
      {"a\nA\n\nb\nB\n", {{"a", "A"}, {"", "b"}, {"B", ""}}},
      {" a \r\ncurl x\r\n", {{" a \r", "curl x\r"}}},
  };
  for (const auto& c : cases) EXPECT_EQ(pairs(c.text), c.entries) << c.text;
}

}  // namespace
}  // namespace pagewatch
