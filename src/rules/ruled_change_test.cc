// SPDX-License-Identifier: MIT
#include "rules/ruled_change.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "records/hunks.h"

namespace pagewatch::rules {
namespace {

// A rule that fails to parse is reported with its text, but the test goes on. Rules are looked up
// for the page "shop", the name that stands in the expected headers too.
PageRules rulesOf(std::string_view text) {
  const RuleFile file = parseRules(text);
  EXPECT_TRUE(file.errors().empty()) << text;
  return file.rulesFor("shop");
}

// The default of 0 for maxLines leaves the diff uncut, so tests can compare whole texts.
RuledChange ruled(std::string_view rules, std::string_view before, std::string_view now, size_t maxLines = 0) {
  return ruledChange("shop", before, now, rulesOf(rules), maxLines);
}

// A page as the layout stores it: a nonce, a date line and a price.
std::string shop(std::string_view nonce, std::string_view time, std::string_view price) {
  return "<html>\n"
         "  <head>\n"
         "    <script nonce=\"" +
         std::string(nonce) +
         "\">\n"
         "      var x=1;\n"
         "\n"
         "    </script>\n"
         "  </head>\n"
         "  <body>\n"
         "    <p>\n"
         "    Updated today at " +
         std::string(time) +
         "\n"
         "    <div id=\"price\">\n"
         "      Price \n"
         "      <b>\n"
         "        " +
         std::string(price) +
         "\n"
         "      </b>\n"
         "    </div>\n"
         "  </body>\n"
         "</html>\n";
}

// The first expression may match anywhere in a line. The second is anchored at both ends and still
// matches the indented date line, since rules see lines without indentation and "\n".
constexpr std::string_view NoiseRules =
    "ignore nonce=\"[^\"]*\"\n"
    "ignore ^Updated .* at [0-9:]+ [ap]m$\n";

TEST(RuledChange, ARealChangeIsToldExactlyWhileTheNoiseAroundItIsSilenced) {
  const RuledChange change = ruled(NoiseRules, shop("abc", "10:42 am", "5"), shop("xyz", "11:07 pm", "6"));
  // The ranges count lines of the real pages: the nonce line and the date
  // line above the price are taken out, yet the price is line 14.
  EXPECT_EQ(change.diff.text,
            "--- shop before\n"
            "+++ shop now\n"
            "@@ -11,7 +11,7 @@\n"
            "     <div id=\"price\">\n"
            "       Price \n"
            "       <b>\n"
            "-        5\n"
            "+        6\n"
            "       </b>\n"
            "     </div>\n"
            "   </body>\n");
  EXPECT_EQ(change.diff.added, 1U);
  EXPECT_EQ(change.diff.removed, 1U);
  EXPECT_FALSE(change.noise());
  EXPECT_TRUE(change.warnings.empty());
}

TEST(RuledChange, EachKindOfNoiseIsSilencedByItsRule) {
  const std::string page = shop("abc", "10:42 am", "5");
  std::string reindented, crlf;
  // Each line loses its "\n" and gets new ends, which relies on the page ending in a newline. The
  // first variant also adds two spaces in front and an empty line after each; the page's own empty
  // line turns into blanks only, or a lone CR, and is taken out as well.
  for (std::string_view line : records::splitLines(page)) {
    reindented += "  " + std::string(line.substr(0, line.size() - 1)) + " \t\n\n";
    crlf += std::string(line.substr(0, line.size() - 1)) + "\r\n";
  }
  struct Case {
    std::string what, rules, now;
  };
  // Each case pairs one rule with a page that differs from the first only in what that rule
  // covers. The last erases the whole "Price" line: six spaces, the word, a blank and the newline
  // make 13 bytes.
  const std::vector<Case> cases = {
      {"a nonce", "ignore nonce=\"[^\"]*\"\n", shop("xyz", "10:42 am", "5")},
      {"a date line", "ignore ^Updated .* at [0-9:]+ [ap]m$\n", shop("abc", "9:01 pm", "5")},
      {"both", std::string(NoiseRules), shop("xyz", "9:01 pm", "5")},
      {"re-indentation and blank lines", "ignore-space\n", reindented},
      {"CRLF line ends", "ignore-space\n", crlf},
      {"a removal", "only-added\n", std::string(page).erase(page.find("      Price \n"), 13)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const RuledChange change = ruled(c.rules, page, c.now);
    EXPECT_TRUE(change.noise());
    EXPECT_EQ(change.diff.text, "");
    EXPECT_EQ(change.diff.added + change.diff.removed, 0U);
    // Without the rule, the same change is told.
    EXPECT_FALSE(ruled("", page, c.now).noise());
  }
}

TEST(RuledChange, UnderIgnoreSpaceAChangeShowsTheLinesOfThePages) {
  // The keys are "<p>", "a b", "</p>" against "<p>", "a c", "</p>", so one line differs. The lone
  // CR in the page now squeezes to nothing and is left out, which is why index 1 is absent from
  // nowIndexes and the range counts 3 lines though the page has 4. Context comes from the page
  // now, with its CRs.
  const RuledChange change = ruled("ignore-space\n", "<p>\n  a  b\n</p>\n", "<p>\r\n\r\n    a c \r\n</p>\r\n");
  EXPECT_EQ(change.diff.text,
            "--- shop before\n"
            "+++ shop now\n"
            "@@ -1,3 +1,3 @@\n"
            " <p>\r\n"
            "-  a  b\n"
            "+    a c \r\n"
            " </p>\r\n");
  EXPECT_EQ(change.nowIndexes, (std::vector<size_t>{0, 2, 3}));
}

TEST(RuledChange, RangesCountTheLinesShownAndNameThoseOfThePages) {
  struct Case {
    std::string what, rules, before, now, diff;
  };
  const std::vector<Case> cases = {
      {"a line taken out within a hunk's context", "ignore ^N\n", "1\n2\n3\nN1\n4\n5\n6\n7\n8\n",
       "1\n2\n3\nN2\n4x\n5\n6\n7\n8\n", "@@ -1,7 +1,7 @@\n 1\n 2\n 3\n-4\n+4x\n 5\n 6\n 7\n"},
      {"lines taken out before the hunk", "ignore ^N\n", "N\nN\n1\n2\n", "N\n1\n2x\n",
       "@@ -3,2 +2,2 @@\n 1\n-2\n+2x\n"},
      {"an insertion after lines taken out at the start", "ignore ^N\n", "N\nN\n", "N\nnew\n", "@@ -0,0 +2 @@\n+new\n"},
      {"only-added: the removals leave the ranges", "only-added\n", "a\nb\nc\nd\n", "a\nc\nd\nE\n",
       "@@ -1,3 +1,4 @@\n a\n c\n d\n+E\n"},
      {"only-added with a line replaced", "only-added\n", "a\nold\nz\n", "a\nnew\nz\n",
       "@@ -1,2 +1,3 @@\n a\n+new\n z\n"},
      {"no newline at the end", "ignore ^N\n", "a\nN", "a\nb", "@@ -1 +1,2 @@\n a\n+b\n\\ No newline at end of file\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ruled(c.rules, c.before, c.now).diff.text, "--- shop before\n+++ shop now\n" + c.diff);
  }
}

// The layout of a real page, with a style sheet and a script broken after
// "{", "}" and ";", an opening tag broken after ";", and two elements
// without an end tag.
std::string layout(std::string_view price, std::string_view text, std::string_view code = "var a=1;") {
  // A line at column 0 inside style or script belongs to the element only because the line before
  // it ends in "{", "}" or ";". A code argument must therefore end in one of these too, or
  // "if(a){" would no longer count as a continuation and the script would seem to end early. The
  // numbers at the side are indexes from 0, which the element ranges below use.
  return "<html>\n"        // 0
         "  <head>\n"      // 1
         "    <style>\n"   // 2
         "      a{\n"      // 3
         "color:red}\n"    // 4
         " b{\n"           // 5
         "x:1}\n"          // 6
         "\n"              // 7
         "    </style>\n"  // 8
         "    <script>\n"  // 9
         "      " +
         std::string(code) +  // 10
         "\n"
         "if(a){\n"                              // 11
         "b()}\n"                                // 12
         "\n"                                    // 13
         "    </script>\n"                       // 14
         "  </head>\n"                           // 15
         "  <body>\n"                            // 16
         "    <div id=\"price\" style=\"a:1;\n"  // 17
         "b:2\">\n"                              // 18
         "      Price \n"                        // 19
         "      <b>\n"                           // 20
         "        " +
         std::string(price) +  // 21
         "\n"
         "      </b>\n"           // 22
         "    </div>\n"           // 23
         "    <img style=\"a;\n"  // 24
         "b\">\n"                 // 25
         "    <p>\n"              // 26
         "    " +
         std::string(text) +  // 27
         "\n"
         "  </body>\n"  // 28
         "</html>\n";   // 29
}

TEST(ElementOf, FromTheFirstMatchToItsEndTagOrItsOneLine) {
  // Held in a variable because the lines are views into it; splitting a temporary would leave them
  // dangling.
  const std::string page = layout("5", "t");
  const records::Lines lines = records::splitLines(page);
  struct Case {
    std::string ere;
    std::optional<std::pair<size_t, size_t>> range;
  };
  // For the div, index 18 continues the broken tag, deeper lines follow, and index 23 is the first
  // "</" at the same four spaces. For img, index 25 continues the line, then "<p>" at the same
  // indentation is no end tag, so the element stops at 25. The price text at 21 is followed by a
  // shallower "</b>", so it stands alone.
  const std::vector<Case> cases = {
      {"<div id=\"price\"", std::pair<size_t, size_t>{17, 23}},  // its opening line broken after ";"
      {"^<style>", std::pair<size_t, size_t>{2, 8}},             // broken lines at column 0 inside
      {"^<script", std::pair<size_t, size_t>{9, 14}},
      {"^<b>$", std::pair<size_t, size_t>{20, 22}},
      {"^<img", std::pair<size_t, size_t>{24, 25}},  // no end tag: its line, broken
      {"^<p>$", std::pair<size_t, size_t>{26, 26}},  // no end tag: the text after it is no part
      {"^5$", std::pair<size_t, size_t>{21, 21}},    // a text line
      {"^<html>", std::pair<size_t, size_t>{0, 29}},
      {"html", std::pair<size_t, size_t>{0, 29}},  // the first match counts
      {"<table", std::nullopt},
  };
  for (const Case& c : cases) {
    // An expression that does not compile makes std::get throw, which fails the test.
    const auto pattern = std::get<Pattern>(Pattern::compile(c.ere));
    const auto range = elementOf(pattern, lines);
    // Fatal on purpose: past this point a found range implies an expected one, so *c.range below
    // can be read.
    ASSERT_EQ(range.has_value(), c.range.has_value()) << c.ere;
    if (range) {
      EXPECT_EQ(std::make_pair(range->first, range->last), *c.range) << c.ere;
    }
  }
}

TEST(RuledChange, WithinLimitsTheDiffToItsElement) {
  const RuledChange change = ruled("within <div id=\"price\"\n", layout("5", "t"), layout("6", "u"));
  EXPECT_EQ(change.diff.text,
            "--- shop before\n"
            "+++ shop now\n"
            "@@ -19,6 +19,6 @@\n"
            " b:2\">\n"
            "       Price \n"
            "       <b>\n"
            "-        5\n"
            "+        6\n"
            "       </b>\n"
            "     </div>\n");
  EXPECT_TRUE(change.warnings.empty());
  // A change outside the element alone is noise.
  EXPECT_TRUE(ruled("within <div id=\"price\"\n", layout("5", "t"), layout("5", "u")).noise());
}

TEST(RuledChange, WithinMatchingNothingShowsTheChangeWholeWithAWarning) {
  const std::string whole = ruled("", layout("5", "t"), layout("6", "u")).diff.text;
  struct Case {
    std::string before, now, which;
  };
  // A "<table>" line added to one text lets the pattern match there alone; the warning then names
  // the other text, the one without a match.
  const std::vector<Case> cases = {
      {layout("5", "t"), layout("6", "u"), "before or now"},
      {layout("5", "t") + "<table>\n", layout("6", "u"), "now"},
      {layout("5", "t"), layout("6", "u") + "<table>\n", "before"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.which);
    const RuledChange change = ruledChange("shop", c.before, c.now, rulesOf("\npage shop\nwithin <table\n"), 0);
    EXPECT_EQ(change.warnings,
              std::vector<std::string>{"pagewatch.rules:3: within \"<table\" matches no line of shop " + c.which +
                                       ": the change is shown whole"});
    // Compared with the diff of the same pair without rules, as the added "<table>" line is itself
    // part of the change.
    EXPECT_EQ(change.diff.text, ruled("", c.before, c.now).diff.text);
    EXPECT_NE(change.diff.text.find("+        6\n"), std::string::npos);
    EXPECT_NE(change.diff.text.find("+    u\n"), std::string::npos);
  }
}

TEST(RuledChange, IsCutAsUnifiedDiffsAre) {
  std::string before, now;
  for (int i = 0; i < 50; ++i) before += "line " + std::to_string(i) + "\n", now += "new " + std::to_string(i) + "\n";
  const RuledChange change = ruled("ignore ^line 4\n", before, now, 10);
  EXPECT_EQ(records::splitLines(change.diff.text).size(), 10U);
  EXPECT_EQ(change.diff.lines, 3U + 39 + 50);  // headers, the lines left of before, now
  EXPECT_EQ(change.diff.leftOut, change.diff.lines - 10);
  EXPECT_EQ(change.diff.removed, 39U);
  EXPECT_EQ(change.diff.added, 50U);
}

// A diff of the whole pages, made without rules or line numbers, so summedUpCode has to place its
// lines by the hunks' ranges. diffLines takes the page now first.
std::string plainDiff(const std::string& before, const std::string& now) {
  const records::Lines b = records::splitLines(before), n = records::splitLines(now);
  return records::unifiedDiff("shop", records::diffLines(n, b), &n, records::DefaultContext, 0).text;
}

TEST(SummedUpCode, EachRunOfChangedScriptOrStyleLinesIsOneLine) {
  struct Case {
    std::string what, before, now, expected;
  };
  const std::string page = layout("5", "t");
  std::string styled = page;
  // Replaces the 10 bytes of "color:red}" at index 4, a line at column 0 within the style element.
  styled.replace(styled.find("color:red}"), 10, "color:blue}");
  std::string emptied = page;
  // Erases indexes 10 to 13, everything between the script's tags, so that the end tag directly
  // follows the opening one. The literal is repeated to get its length.
  emptied.erase(emptied.find("      var a=1;\n"), std::string("      var a=1;\nif(a){\nb()}\n\n").size());
  // The script's four lines, emptied or added, as one note.
  const std::string scriptSummedUp =
      " \n"
      "     </style>\n"
      "     <script>\n"
      "\\ 4 changed lines of script\n"
      "     </script>\n"
      "   </head>\n"
      "   <body>\n";
  // A replaced line counts twice, as removed and as added, hence 2 for one edited script line.
  // Emptying the script has no line of the page now to point at: the four removed lines are placed
  // by the tags on either side. The ranges still say 10 and 6, though a single note stands for the
  // four lines. A change to the opening tag is outside the content and is told in full.
  const std::vector<Case> cases = {
      {"a script line and the price", page, layout("6", "t", "var a=2;"),
       "@@ -8,7 +8,7 @@\n"
       " \n"
       "     </style>\n"
       "     <script>\n"
       "\\ 2 changed lines of script\n"
       " if(a){\n"
       " b()}\n"
       " \n"
       "@@ -19,7 +19,7 @@\n"
       " b:2\">\n"
       "       Price \n"
       "       <b>\n"
       "-        5\n"
       "+        6\n"
       "       </b>\n"
       "     </div>\n"
       "     <img style=\"a;\n"},
      {"a style line", page, styled,
       "@@ -2,7 +2,7 @@\n"
       "   <head>\n"
       "     <style>\n"
       "       a{\n"
       "\\ 2 changed lines of style\n"
       "  b{\n"
       " x:1}\n"
       " \n"},
      {"a script emptied", page, emptied, "@@ -8,10 +8,6 @@\n" + scriptSummedUp},
      {"a script added", emptied, page, "@@ -8,6 +8,10 @@\n" + scriptSummedUp},
      {"the script's tag itself is told", page, std::string(page).replace(page.find("<script>"), 8, "<script async>"),
       "@@ -7,7 +7,7 @@\n"
       " x:1}\n"
       " \n"
       "     </style>\n"
       "-    <script>\n"
       "+    <script async>\n"
       "       var a=1;\n"
       " if(a){\n"
       " b()}\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(summedUpCode(plainDiff(c.before, c.now), c.now), "--- shop before\n+++ shop now\n" + c.expected);
  }
  // No change gives an empty diff, which has to pass through as empty.
  EXPECT_EQ(summedUpCode("", page), "");
}

TEST(SummedUpCode, PlacesTheLinesOfARuledChangeByItsIndexes) {
  // The ignored lines before the script shift the texts the rules left
  // against the page: only the indexes place the changed line in it.
  const std::string before = "<p>\nN\nN\nN\nN\n<script>\n  a;\n\n</script>\n<i>\nx\n";
  const std::string now = "<p>\nN\nN\nN\nN\n<script>\n  b;\n\n</script>\n<i>\ny\n";
  const RuledChange change = ruled("ignore ^N\n", before, now);
  EXPECT_EQ(summedUpCode(change.diff.text, now, &change.nowIndexes),
            "--- shop before\n"
            "+++ shop now\n"
            "@@ -1,7 +1,7 @@\n"
            " <p>\n"
            " <script>\n"
            "\\ 2 changed lines of script\n"
            " \n"
            " </script>\n"
            " <i>\n"
            "-x\n"
            "+y\n");
}

}  // namespace
}  // namespace pagewatch::rules
