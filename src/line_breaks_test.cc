// SPDX-License-Identifier: MIT
#include "line_breaks.h"

#include <gtest/gtest.h>

#include "normaliser/formatter.h"
#include "support/line_breaks.h"

namespace pagewatch {
namespace {

using namespace std::literals;
using testing_support::breakAfterBracesAndSemicolons;
using testing_support::breakAfterEach;

// The snapshot handed on in chunks, put together again.
std::string snapshotOf(std::string page, size_t bufferSize) {
  normaliser::StringSink snapshot;
  writeSnapshot(std::move(page), snapshot, bufferSize);
  // A member is not moved implicitly on return, so without std::move the whole text would be
  // copied.
  return std::move(snapshot.text);
}

// The plain form: a pass for each marker.
std::string breakInThreePasses(std::string_view text) {
  // The order of the passes does not matter: each inserts only "\n", which no later pass searches
  // for. "{};" becomes "{\n};", then "{\n}\n;", then "{\n}\n;\n".
  return breakAfterEach(breakAfterEach(breakAfterEach(text, "{"), "}"), ";");
}

std::string repeated(std::string_view unit, size_t count) {
  std::string text;
  for (size_t k = 0; k < count; ++k) text += unit;
  return text;
}

TEST(WriteSnapshot, IsTheLayoutWithItsLineBreaksWhereverTheChunksEnd) {
  const std::string pages[] = {
      "",
      "<p>x</p>;",
      "<div>\r\n<script>var a = 1; if (a) { a++; }</script>\r\n  Line one\r\n\r\n  two;  \r\n</div>",
      // lines indented deeper than a small buffer
      repeated("<b>", 200) + "x;" + repeated("</b>", 200),
      // a raw text longer than the line-break pass takes at once
      "<p>a</p><!--" + repeated("{x;}", 100000) + "-->",
      repeated("<div class='a;b'><span>{x}</span>\n text &amp; more\r\n<br></div>\n", 5000),
  };
  for (const std::string& page : pages) {
    // The expected text does not depend on the buffer size, so it is built once per page.
    // snapshotOf takes its page by value, which leaves this one intact for the next size.
    const std::string plain = breakInThreePasses(normaliser::layoutOf(page));
    for (size_t bufferSize : {size_t{1}, size_t{7}, size_t{64}, size_t{4096}, normaliser::LayoutBuffer::DefaultCapacity}) {
      // The message shows only the first 60 bytes, since one page alone holds 400,000 bytes of
      // "{x;}".
      EXPECT_EQ(snapshotOf(page, bufferSize), plain) << "buffer " << bufferSize << ", page " << page.substr(0, 60);
    }
  }
}

TEST(BreakAfterBracesAndSemicolons, BreaksAfterEveryBraceAndSemicolon) {
  // A break is added even where a line feed already follows, hence the empty line in "x{\n\ny".
  // The case with "\0" needs the sv suffix on both sides: a view made from a plain literal would
  // end at the zero byte.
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
    // Holds the three passes to the same literals, as the snapshot test above takes its expected
    // text from them.
    EXPECT_EQ(breakInThreePasses(c.in), c.out) << c.in;
  }
}

TEST(BreakAfterEach, ReplacesWithoutOverlapOrRescanning) {
  // The search resumes behind the whole match: "aa" is found at 0, and the single "a" left from 2
  // on cannot match.
  EXPECT_EQ(breakAfterEach("aaa", "aa"), "aa\na");
  EXPECT_EQ(breakAfterEach("abab", "ab"), "ab\nab\n");
  EXPECT_EQ(breakAfterEach("none", ";"), "none");
}

}  // namespace
}  // namespace pagewatch
