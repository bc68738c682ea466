// SPDX-License-Identifier: MIT
#include "similarity/distance.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace similarity {
namespace {

// Pins down the costs of editDistance and the decoding beneath it. Distances between plain texts
// check the costs, distances to the empty text count characters, and malformed bytes are compared
// with each other and with a written U+FFFD. The last test walks decodeUtf8 through a text
// directly, moving on by the length it returns.
TEST(EditDistance, InsertDeleteCostOneReplaceCostsTwo) {
  struct DistanceCase {
    std::string str1, str2;
    int64_t distance;
  };
  // In "BADCFEHGJI" five neighbouring pairs are swapped, each costing one delete and one insert:
  // 10. Texts with no letter in common cost all deletes and inserts, 10 + 10.
  const std::vector<DistanceCase> cases = {
      {"", "", 0},
      {"", "ABC", 3},
      {"ABC", "", 3},
      {"ABCDEFGHIJ", "ABCDEFGHIJ", 0},
      {"ABCDEFGHIJ", "ABCDEFGHIZ", 2},
      {"ABCDEFGHIJ", "ABCDEFGHIJK", 1},
      {"ABCDEFGHIJ", "BADCFEHGJI", 10},
      {"ABCDEFGHIJ", "KLMNOPQRST", 20},
      {"kitten", "sitting", 5},  // lengths 6 + 7 minus twice the LCS "ittn"
      {"KLMNO", "KLMNP", 2},
  };
  for (const DistanceCase& c : cases) {
    EXPECT_EQ(editDistance(c.str1, c.str2), c.distance) << c.str1 << " / " << c.str2;
    // Insert and delete cost the same, so swapping the texts must not change the result.
    EXPECT_EQ(editDistance(c.str2, c.str1), c.distance) << c.str2 << " / " << c.str1;
  }
}

TEST(EditDistance, CountsUtf8Characters) {
  // Distance to the empty text is the number of characters.
  struct CountCase {
    const char* name;
    std::string text;
    int64_t characters;
  };
  // A rejected lead byte takes nothing with it: in E0 80 AF the second byte is below A0, so E0
  // counts alone and 80 and AF follow as strays, 3 in all. Literals are split before "A" because
  // \x would take it in as a hex digit.
  const std::vector<CountCase> cases = {
      {"two-byte", "\xC3\xA9", 1},
      {"three-byte", "\xE2\x82\xAC", 1},
      {"four-byte", "\xF0\x9F\x98\x80", 1},
      {"highest code point", "\xF4\x8F\xBF\xBF", 1},
      {"stray continuation", "\x80\xBF", 2},
      {"overlong two-byte", "\xC0\x80", 2},
      {"overlong three-byte", "\xE0\x80\xAF", 3},
      {"overlong four-byte", "\xF0\x8F\xBF\xBF", 4},
      {"surrogate", "\xED\xA0\x80", 3},
      {"above U+10FFFF", "\xF4\x90\x80\x80", 4},
      {"invalid lead", "\xF5\x80\x80\x80", 4},
      // Cut short: the lead byte is one U+FFFD, then decoding resumes.
      {"truncated at end", "\xE2\x82", 2},
      {"truncated before ASCII",
       "\xE2\x82"
       "A",
       3},
      {"lead before lead", "\xE2\xC3\xA9", 2},
  };
  for (const CountCase& c : cases) {
    // Both orders are needed because the first text is decoded in advance and the second during
    // the loop.
    EXPECT_EQ(editDistance(c.text, ""), c.characters) << c.name;
    EXPECT_EQ(editDistance("", c.text), c.characters) << c.name;
  }
}

TEST(EditDistance, InvalidBytesAreReplacementCharacters) {
  EXPECT_EQ(editDistance("\xFF", "\xEF\xBF\xBD"), 0);  // U+FFFD written out
  // Different invalid bytes, a stray 80 and a C0, compare equal once both are U+FFFD.
  EXPECT_EQ(editDistance("a\x80"
                         "b",
                         "a\xC0"
                         "b"),
            0);
  // Counted in bytes this would be 3: two deleted and one inserted.
  EXPECT_EQ(editDistance("\xC3\xA9", "e"), 2);  // one replaced character
}

TEST(DecodeUtf8, ReturnsCodePointAndLength) {
  // The closing C0 can start no sequence, so the text also ends on an invalid byte.
  const std::string text = "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xC0";
  const std::vector<DecodedChar> expected = {
      {U'A', 1}, {U'\u00E9', 2}, {U'\u20AC', 3}, {U'\U0001F600', 4}, {ReplacementChar, 1}};
  std::size_t pos = 0;
  for (const DecodedChar& want : expected) {
    const DecodedChar got = decodeUtf8(text, pos);
    EXPECT_EQ(got.codePoint, want.codePoint) << pos;
    EXPECT_EQ(got.length, want.length) << pos;
    pos += got.length;
  }
  // The lengths 1 + 2 + 3 + 4 + 1 must use up the text exactly.
  EXPECT_EQ(pos, text.size());
}

}  // namespace
}  // namespace similarity
