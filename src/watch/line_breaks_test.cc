// SPDX-License-Identifier: MIT
#include "watch/line_breaks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/line_break_texts.h"

namespace pagewatch {
namespace {

using namespace std::literals;
using testing_support::breakAfterBracesAndSemicolons;
using testing_support::breakAfterEach;

// The plain form: a pass for each marker.
std::string breakInThreePasses(std::string_view text) {
  return breakAfterEach(breakAfterEach(breakAfterEach(text, "{"), "}"), ";");
}

TEST(BreakAfterBracesAndSemicolons, BreaksAfterEveryBraceAndSemicolon) {
  struct {
    std::string_view in, out;
  } cases[] = {
      {"", ""},
      {"no breaks here\r\n", "no breaks here\r\n"},
      {"a;", "a;\n"},
      {"x{\ny", "x{\n\ny"},
      {"{}", "{\n}\n"},
      {"};", "}\n;\n"},
      {";;", ";\n;\n"},
      {"&amp; &#39;", "&amp;\n &#39;\n"},
      {"<a\r\nb;c>", "<a\r\nb;\nc>"},
      {"\xc3\xa9;\0;"sv, "\xc3\xa9;\n\0;\n"sv},
      // script, style and attribute value
      {"<script>\n  var a = 1; if (a) { a++; }\n</script>",
       "<script>\n  var a = 1;\n if (a) {\n a++;\n }\n\n</script>"},
      {"<style>\n  p { color: red; }\n</style>", "<style>\n  p {\n color: red;\n }\n\n</style>"},
      {"<p style='color:red;margin:0'>\n  Fish &amp; Chips\n</p>",
       "<p style='color:red;\nmargin:0'>\n  Fish &amp;\n Chips\n</p>"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(breakAfterBracesAndSemicolons(c.in), c.out) << c.in;
    EXPECT_EQ(breakInThreePasses(c.in), c.out) << c.in;
  }
}

// Texts long enough to be copied a block at a time: breaks on every byte
// (twice the room, past a part's size), on a block's edges, none at all,
// and cut just below, at and above the length that a block copy needs.
TEST(BreakAfterBracesAndSemicolons, BreaksLongTextsAsThePlainFormDoes) {
  std::string edges(1024, 'x');
  for (size_t k = 63; k + 1 < edges.size(); k += 64) {
    edges[k] = '{';
    edges[k + 1] = ';';
  }
  std::string mixed;
  for (size_t k = 0; mixed.size() < 5000; ++k) mixed += std::string(k % 70, 'a') + "};{"[k % 3];
  std::vector<std::string> texts{std::string(300000, ';'), std::string(300000, 'x'), edges, mixed};
  for (const size_t size : {127UL, 128UL, 129UL, 191UL, 192UL, 193UL, 255UL, 256UL})
    texts.push_back(mixed.substr(0, size));
  for (const std::string& text : texts) {
    EXPECT_EQ(breakAfterBracesAndSemicolons(text), breakInThreePasses(text)) << text.size();
  }
}

TEST(BreakAfterEach, ReplacesWithoutOverlapOrRescanning) {
  EXPECT_EQ(breakAfterEach("aaa", "aa"), "aa\na");
  EXPECT_EQ(breakAfterEach("abab", "ab"), "ab\nab\n");
  EXPECT_EQ(breakAfterEach("none", ";"), "none");
}

}  // namespace
}  // namespace pagewatch
