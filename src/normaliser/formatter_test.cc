// SPDX-License-Identifier: MIT
#include "normaliser/formatter.h"

#include <gtest/gtest.h>

#include "normaliser/layout_buffer.h"
#include "normaliser/text_element.h"

namespace normaliser {
namespace {

using namespace std::literals;

// Views rather than C strings, so a page can hold a NUL byte, as one of the text cases does.
struct LayoutCase {
  std::string_view page;
  std::string_view layout;
};

void expectLayouts(std::initializer_list<LayoutCase> cases) {
  for (const auto& c : cases) EXPECT_EQ(layoutOf(std::string(c.page)), c.layout) << "page: " << c.page;
}

// The two lists show the indentation rule: a "li" without an end tag keeps its text at its own
// level, while a closed one moves it a level deeper. The second page shows that "\r\n" survives
// inside tags and comments but becomes "\n" in text.
TEST(LayoutOf, WorkedExamples) {
  expectLayouts({
      {"<!DOCTYPE html>\n<html>\n<head>\n<title>Prices</title>\n</head>\n<body>\n"
       "<p class=\"x\">Total: 5 &euro;<br>\nincl. tax</p>\n</body>\n</html>\n",
       "<!DOCTYPE html>\n<html>\n  <head>\n    <title>\n      Prices\n    </title>\n  </head>\n"
       "  <body>\n    <p class=\"x\">\n      Total: 5 &euro;\n      <br>\n      incl. tax\n"
       "    </p>\n  </body>\n</html>"},
      {"<div>\r\n  <!-- first\r\n  second -->\r\n  <a href='/x'\r\n     title='y'>Link</a>\r\n"
       "  Line one\r\n\r\n    Line two  \r\n</div>",
       "<div>\n  <!-- first\r\n  second -->\n  <a href='/x'\r\n     title='y'>\n    Link\n  </a>\n"
       "    Line one\n  \n      Line two  \n</div>"},
      {"<ul><li>One<li>Two</ul>", "<ul>\n  <li>\n  One\n  <li>\n  Two\n</ul>"},
      {"<ul><li>One</li><li>Two</li></ul>", "<ul>\n  <li>\n    One\n  </li>\n  <li>\n    Two\n  </li>\n</ul>"},
  });
}

// Indentation is added to a line's own blanks: the line of three spaces inside "p" comes out as
// five.
TEST(LayoutOf, TextLines) {
  expectLayouts({
      {"", ""},
      {"\n \t\r\n", ""},
      {"Hello", "Hello"},
      {"\n\nHello\n", "Hello"},
      {"a\r\nb\rc", "a\nb\nc"},
      {"a\n\r\nb", "a\n\nb"},
      {"a\r\r\nb", "a\n\nb"},
      {"<p>\n  x\n</p>", "<p>\n    x\n</p>"},
      {"<p>x \t\n   \ny</p>", "<p>\n  x \t\n     \n  y\n</p>"},
      {"a\0b\xff"sv, "a\0b\xff"sv},
      {"{\"json\": [1, 2]}\n", "{\"json\": [1, 2]}"},
  });
}

// In the last case the inner "</b>" closes "i" without an end tag of its own, so "x" stands level
// with "<i>", not below it.
TEST(LayoutOf, TagsAndLevels) {
  expectLayouts({
      {"<p></p>", "<p>\n</p>"},
      {"<br>text", "<br>\ntext"},
      {"<html><body><p>x</p></body>", "<html>\n<body>\n  <p>\n    x\n  </p>\n</body>"},
      {"<html><body><p>x</p></body></html>", "<html>\n  <body>\n    <p>\n      x\n    </p>\n  </body>\n</html>"},
      {"<!-- c --><!DOCTYPE html><p>x</p>", "<!-- c -->\n<!DOCTYPE html>\n<p>\n  x\n</p>"},
      {"<a\nhref=x>y</a>", "<a\nhref=x>\n  y\n</a>"},
      {"<div><p>x\r\ny</p></div>", "<div>\n  <p>\n    x\n    y\n  </p>\n</div>"},
      {"<b><b><i>x</b></b>", "<b>\n  <b>\n    <i>\n    x\n  </b>\n</b>"},
  });
}

// A cut-off comment or doctype is written raw, with its final line feed, whereas the cut-off start
// tag in the third page leaves no line.
TEST(LayoutOf, EndsWithALineFeedOnlyWhenACutOffTokenDoes) {
  expectLayouts({
      {"<p>x</p><!-- open\n", "<p>\n  x\n</p>\n<!-- open\n"},
      {"<!DOCTYPE html\n", "<!DOCTYPE html\n"},
      {"<p>x</p>\n<div class='cut\n", "<p>\n  x\n</p>"},
  });
}

TEST(LayoutOf, AMillionUnclosedTagsWriteWithoutRecursion) {
  std::string page;
  for (int i = 0; i < 1000000; ++i) page += "<br>";
  std::string layout = layoutOf(page);
  // The 999999 are the line feeds between a million lines; a single level of indentation anywhere
  // would raise the size.
  EXPECT_EQ(layout.size(), page.size() + 999999);  // one line each, no indentation
}

// Only "\r" followed by "\n" is one break; in the reverse order, as at the end of this input, they
// are two.
TEST(UnifyLineFeed, TreatsCrLfAsOneBreak) {
  EXPECT_EQ(unifyLineFeed("a\r\nb\rc\r\r\nd\n\r"), "a\nb\nc\n\nd\n\n");
  EXPECT_EQ(unifyLineFeed(""), "");
}

}  // namespace
}  // namespace normaliser
