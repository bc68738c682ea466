// SPDX-License-Identifier: MIT
#include "watch/line_breaks.h"

#include <gtest/gtest.h>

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

TEST(BreakAfterEach, ReplacesWithoutOverlapOrRescanning) {
  EXPECT_EQ(breakAfterEach("aaa", "aa"), "aa\na");
  EXPECT_EQ(breakAfterEach("abab", "ab"), "ab\nab\n");
  EXPECT_EQ(breakAfterEach("none", ";"), "none");
}

}  // namespace
}  // namespace pagewatch
