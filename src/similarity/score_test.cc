// SPDX-License-Identifier: MIT
#include "similarity/score.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "similarity/testing/test_support.h"

namespace similarity {
namespace {

// Pins signature parsing and scoring to tables of exact results, then checks general properties
// over a mixed set of signatures. The tables go from the score of two piece strings, through the
// split of a text into fields, to whole comparisons that use both. The last test takes each
// ordered pair from handwritten and generated signatures, where exact scores are not listed but
// symmetry and range must hold.
TEST(ScorePieceStrings, TwoTruncatingDivisions) {
  struct PairCase {
    std::string first, second;
    int64_t score;
  };
  // In the first row a distance of 2 over 20 characters is 10 percent, yet the score is 91,
  // because the first division already drops a fraction.
  const std::vector<PairCase> cases = {
      {"ABCDEFGHIJ", "ABCDEFGHIZ", 91},  // a single division would give 90
      {"ABCDEFGHIJ", "ABCDEFGHIJK", 96},
      {"ABCDEFGHIJ", "BADCFEHGJI", 50},
      {"ABCDEFGHIJ", "KLMNOPQRST", 0},
      {"ABCDEFGHIJ", "ABCDEFGHIJ", 100},
      {"", "ABC", 0},
      {"ABC", "", 0},
      {"", "", 0},  // no evidence of likeness
  };
  for (const PairCase& c : cases) {
    EXPECT_EQ(scorePieceStrings(c.first, c.second), c.score) << c.first << " / " << c.second;
  }
}

TEST(ParseSignature, Fields) {
  struct SplitCase {
    std::string signature;
    int64_t blockSize;
    std::string pieces1, pieces2;
    std::error_code error;
  };
  // The number may have a sign and leading zeros, but no spaces. Both ends of the 64-bit range
  // parse, and one past the upper end is an error, not a wrapped value.
  const std::vector<SplitCase> cases = {
      {"96:ABC:DE", 96, "ABC", "DE", {}},
      {"3::", 3, "", "", {}},
      {"+96:A:B", 96, "A", "B", {}},
      {"-96:A:B", -96, "A", "B", {}},
      {"0096:A:B", 96, "A", "B", {}},
      {"9223372036854775807:A:\xFF", INT64_MAX, "A", "\xFF", {}},
      {"-9223372036854775808:A:B", INT64_MIN, "A", "B", {}},
      {"", 0, "", "", ErrEmptyHash},
      {"96", 0, "", "", ErrInvalidFormat},
      {"96:ABC", 0, "", "", ErrInvalidFormat},
      {"96:A:B:C", 0, "", "", ErrInvalidFormat},
      {"::::", 0, "", "", ErrInvalidFormat},
      {":A:B", 0, "", "", ErrInvalidFormat},
      {"x:A:B", 0, "", "", ErrInvalidFormat},
      {"+:A:B", 0, "", "", ErrInvalidFormat},
      {"+-96:A:B", 0, "", "", ErrInvalidFormat},
      {"--96:A:B", 0, "", "", ErrInvalidFormat},
      {" 96:A:B", 0, "", "", ErrInvalidFormat},
      {"96 :A:B", 0, "", "", ErrInvalidFormat},
      {"9x:A:B", 0, "", "", ErrInvalidFormat},
      {"9223372036854775808:A:B", 0, "", "", ErrInvalidFormat},
  };
  for (const SplitCase& c : cases) {
    SCOPED_TRACE(c.signature);
    // The parsed pieces are views into c.signature, which the table keeps alive through the checks
    // below.
    const ParsedSignature got = parseSignature(c.signature);
    EXPECT_EQ(got.error, c.error);
    // Rows with an error check the error alone; their other columns are placeholders.
    if (c.error) continue;
    EXPECT_EQ(got.blockSize, c.blockSize);
    EXPECT_EQ(got.pieces1, c.pieces1);
    EXPECT_EQ(got.pieces2, c.pieces2);
  }
}

struct DistanceCase {
  std::string signature1, signature2;
  int64_t score;
  std::error_code error;
};

TEST(CompareSignatures, Scores) {
  // At equal block sizes the better pair wins: the 82 comes from KLMNO against KLMNP, as the first
  // strings score 0. At 192 against 96, the first string of 192 meets the second of 96. The row
  // with 9223372036854775807 and -2 would match if doubling wrapped around, so it must score 0.
  const std::vector<DistanceCase> cases = {
      {"96:ABCDEFGHIJ:ABCDE", "96:ABCDEFGHIJ:VWXYZ", 100, {}},
      {"96:ABCDEFGHIJ:KLMNO", "96:ZZZZZZZZZZ:KLMNP", 82, {}},
      {"192:ABCDEFGHIJ:KLMNO", "96:PQRST:ABCDEFGHIZ", 91, {}},
      {"96:PQRST:ABCDEFGHIZ", "192:ABCDEFGHIJ:KLMNO", 91, {}},
      {"96:ABCDEFGHIJ:KLMNO", "384:ABCDEFGHIJ:KLMNO", 0, {}},
      {"96:ABCDEFGHIJ:KLMNO", "100:ABCDEFGHIJ:KLMNO", 0, {}},
      {"+96:ABCDEFGHIJ:X", "96:ABCDEFGHIJ:Y", 100, {}},
      {"3::", "3::", 100, {}},
      {"96:AAAA:KLMNO", "96:BBBB:KLMNO", 100, {}},
      // Empty second strings at equal block sizes: the first strings decide.
      {"96:AAAA:", "96:BBBB:", 0, {}},
      {"96:ABCDEFGHIJ:", "96:ABCDEFGHIZ:", 91, {}},
      // Across neighbouring block sizes two empty strings score 0.
      {"96:ABCD:", "192::EFGH", 0, {}},
      {"-6:A:B", "-3:C:A", 100, {}},
      {"9223372036854775807:A:B", "-2:A:B", 0, {}},
      {"", "96:A:B", 0, ErrEmptyHash},
      {"96:ABC", "96:A:B", 0, ErrInvalidFormat},
      {"96:A:B:C", "96:A:B", 0, ErrInvalidFormat},
      {"x:A:B", "96:A:B", 0, ErrInvalidFormat},
      {"96:A:B", "", 0, ErrEmptyHash},
      {"96:A:B", "96:A", 0, ErrInvalidFormat},
      {"", "96:A", 0, ErrEmptyHash},  // the first failure is reported
      {"96:A", "", 0, ErrInvalidFormat},
  };
  for (const DistanceCase& c : cases) {
    SCOPED_TRACE(c.signature1 + " / " + c.signature2);
    const ScoreResult got = compareSignatures(c.signature1, c.signature2);
    // Checked on error rows too, since a failed comparison must return 0.
    EXPECT_EQ(got.score, c.score);
    EXPECT_EQ(got.error, c.error);
  }
}

TEST(CompareSignatures, SymmetricOverSignatures) {
  using testing::numberLines;
  using testing::signatureOfString;
  // Real signatures at 96, 192 and 384, with edited neighbours.
  std::vector<std::string> signatures = {
      "96:ABCDEFGHIJ:KLMNO", "192:KLMNOPQ:ABCDEFGHIZ", "3::",   "3:A:", "6::A",
      "96:ZZZZZZZZZZ:KLMNP", "384:ABCDEFGHIJ:KLMNO",   "x:A:B", "",
  };
  const std::string lines = numberLines(2000);
  for (const std::string& content : {lines, lines.substr(0, 5000), lines.substr(3000), lines + lines, numberLines(3000),
                                     lines.substr(0, 4000) + "edit" + lines.substr(4000), testing::byteCycle(16384),
                                     testing::repeated("hello world\n", 400)}) {
    const SignatureResult made = signatureOfString(content);
    // Stops the test here, so that no empty signature of a failed run joins the pairs.
    ASSERT_FALSE(made.error);
    signatures.push_back(made.signature);
  }
  for (const std::string& a : signatures) {
    for (const std::string& b : signatures) {
      const ScoreResult ab = compareSignatures(a, b);
      const ScoreResult ba = compareSignatures(b, a);
      // Only scores are compared: for "x:A:B" and "" the reported error depends on the order.
      EXPECT_EQ(ab.score, ba.score) << a << " / " << b;
      EXPECT_GE(ab.score, 0);
      EXPECT_LE(ab.score, 100);
      // Texts that do not parse score 0 even against themselves. "3::" still gets 100, since equal
      // first strings are accepted before any distance is taken.
      if (a == b && !ab.error) {
        EXPECT_EQ(ab.score, 100) << a;
      }
    }
  }
}

}  // namespace
}  // namespace similarity
