// SPDX-License-Identifier: MIT
#include "rules/code_elements.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <random>
#include <string>
#include <vector>

#include "rules/layout_lines.h"

namespace pagewatch::rules {
namespace {

// The plain form, kept to compare with: the page split whole, each line
// looked at, an element's end found by index, its lines skipped.
namespace plain {

size_t depthOf(std::string_view line) { return std::min(line.find_first_not_of(' '), line.size()); }

bool continues(const records::Lines& lines, size_t k) {
  if (k == 0) return false;
  const std::string_view before = bodyOf(lines[k - 1]);
  return !before.empty() && (before.back() == '{' || before.back() == '}' || before.back() == ';');
}

size_t elementEnd(const records::Lines& lines, size_t open) {
  const size_t depth = depthOf(bodyOf(lines[open]));
  size_t lastOfOpening = open;
  while (lastOfOpening + 1 < lines.size() && continues(lines, lastOfOpening + 1)) ++lastOfOpening;
  for (size_t k = lastOfOpening + 1; k < lines.size(); ++k) {
    const std::string_view body = bodyOf(lines[k]);
    if (continues(lines, k) || depthOf(body) > depth) continue;
    return depthOf(body) == depth && body.substr(depth).starts_with("</") ? k : lastOfOpening;
  }
  return lastOfOpening;
}

// For each line and one past the last: its kind as content, then as
// content or opening line.
std::vector<std::pair<std::string_view, std::string_view>> kinds(std::string_view page) {
  const records::Lines lines = records::splitLines(page);
  std::vector<std::pair<std::string_view, std::string_view>> kinds(lines.size() + 1);
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string_view kind = codeKindOf(lines[i]);
    if (kind.empty()) continue;
    const size_t end = elementEnd(lines, i);
    if (i < end) kinds[i].second = kind;
    for (size_t k = i + 1; k < end; ++k) kinds[k] = {kind, kind};
    i = end;
  }
  return kinds;
}

}  // namespace plain

// Each line's kinds as CodeElements gives them, looked up in the order of
// lines; and the differences from the plain form, one a line.
std::string differences(std::string_view page, const std::vector<size_t>& lines) {
  const auto expected = plain::kinds(page);
  CodeElements elements(page);
  std::string found;
  for (const size_t k : lines) {
    const std::string_view content = elements.kindAt(k, false), opening = elements.kindAt(k, true);
    if (content != expected[k].first || opening != expected[k].second) {
      found += "line " + std::to_string(k) + ": '" + std::string(content) + "' '" + std::string(opening) + "'\n";
    }
  }
  return found;
}

// Every line in order, every third, and all in a shuffled order.
void expectAsPlain(std::string_view page, std::mt19937& random) {
  std::vector<size_t> all(records::splitLines(page).size() + 1), sparse;
  for (size_t k = 0; k < all.size(); ++k) all[k] = k;
  for (size_t k = 0; k < all.size(); k += 3) sparse.push_back(k);
  EXPECT_EQ(differences(page, all), "") << page.substr(0, 2000);
  EXPECT_EQ(differences(page, sparse), "") << page.substr(0, 2000);
  std::shuffle(all.begin(), all.end(), random);
  EXPECT_EQ(differences(page, all), "") << page.substr(0, 2000);
}

TEST(CodeElements, FindTheElementsThatThePageSplitWholeHas) {
  std::mt19937 random(31);
  const std::vector<std::string> pages = {
      "",
      "<p>\n  text\n</p>\n",
      "<head>\n  <script>\n    var a=1;\n    f();\n  </script>\n</head>\n",
      // Lines broken after "{", "}" and ";" at column 0, the end tag after them.
      "  <style>\n    a{\ncolor:red}\n b{\nx:1}\n\n  </style>\n  <p>\n",
      // No end tag: the element is its opening line and the lines that continue it.
      "  <script>a;\nb;\nc\n  <p>\n",
      "  <script src=x>\n  <p>\n  </p>\n",
      "    <script>\n  </div>\n",
      // A script tag inside a script opens no element.
      "<script>\n  <script>\n  x\n</script>\n  <style>\n  y\n  </style>\n",
      // Names in any case, attributes, "/", and tags that only look alike.
      "<SCRIPT async>\n  a\n</SCRIPT>\n<Style/>\n  b\n</Style>\n<scripts>\n  c\n</scripts>\n<strong>\n  d\n</strong>\n",
      "\t<script>\n  a\n\t</script>\n x <script>\n  b\n </script>\n<script\r\n  c\n</script>\n<script\t>\n  "
      "d\n</script>\n",
      // A page that ends inside an element, without its "\n", or in a tag.
      "<script>\n  a\n  b",
      "<p>\n<script>\n  a\n</script>",
      "<p>\n<sc",
      "<st",
      "<script>",
      "  \n<style>\n  a\n</style>\n",
  };
  for (const std::string& page : pages) expectAsPlain(page, random);
}

// A random layout: code and text tags at random depths, lines broken after
// "{", "}" and ";", look-alikes, and a last line with or without its "\n".
std::string randomLayout(std::mt19937& random, size_t lines) {
  static const std::vector<std::string> tags = {
      "<script>",  "<SCRIPT async>",
      "<style>",   "</script>",
      "</style>",  "<strong>",
      "<scripts>", "<div>",
      "</div>",    "<st",
      "<sc",       "x <script>",
      "\t<style>", "<style/>",
      "var a=1;",  "a{",
      "b}",        "text",
      "",          "<p>",
  };
  std::string page;
  for (size_t i = 0; i < lines; ++i) {
    page += std::string(2 * (random() % 4), ' ') + tags[random() % tags.size()];
    if (random() % 6 == 0) page += tags[random() % tags.size()];
    page += '\n';
  }
  if (random() % 3 == 0 && !page.empty()) page.pop_back();
  return page;
}

TEST(CodeElements, FindTheElementsThatThePageSplitWholeHasInRandomLayouts) {
  std::mt19937 random(32);
  for (int round = 0; round < 400; ++round) expectAsPlain(randomLayout(random, random() % 40), random);
  // Large enough for the look-ups to skip blocks of the page.
  for (int round = 0; round < 4; ++round) expectAsPlain(randomLayout(random, 20000 + random() % 20000), random);
}

// Far apart, the code elements are found across the text between them,
// their tags at every offset in a stretch of bytes.
TEST(CodeElements, FindElementsFarApart) {
  std::mt19937 random(33);
  for (size_t gap = 8100; gap < 8300; ++gap) {
    const std::string text = std::string(gap, 'x') + "\n";
    expectAsPlain("<p>\n" + text + "  <script>\n    a\n  </script>\n" + text + "<style>\n  b\n</style>\n" + text,
                  random);
  }
}

}  // namespace
}  // namespace pagewatch::rules
