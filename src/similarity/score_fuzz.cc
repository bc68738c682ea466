// SPDX-License-Identifier: MIT
// Fuzz target: compareSignatures gives a score from 0 to 100 whatever the two texts,
// symmetric up to which error is reported, and 100 for a signature against
// itself.
//
// Input: the two signature texts, separated by the first NUL byte.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "similarity/score.h"
#include "support/fuzz_check.h"

namespace {

using testing_support::check;

using namespace similarity;

bool comparable(int64_t a, int64_t b) { return a == b || (a % 2 == 0 && a / 2 == b) || (b % 2 == 0 && b / 2 == a); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  // Piece strings of signatures are short; long ones only cost time.
  if (size > 4096) return 0;
  const size_t nul = input.find('\0');
  const std::string_view one = input.substr(0, nul);
  const std::string_view two = nul == std::string_view::npos ? std::string_view() : input.substr(nul + 1);

  const ParsedSignature p1 = parseSignature(one), p2 = parseSignature(two);
  const ScoreResult forth = compareSignatures(one, two), back = compareSignatures(two, one);
  for (const ScoreResult& result : {forth, back}) {
    check(result.score >= 0 && result.score <= 100, "score out of range");
    if (result.error) check(result.score == 0, "a score together with an error");
    check(!result.error || result.error == ErrEmptyHash || result.error == ErrInvalidFormat, "an unexpected error");
  }
  check(forth.score == back.score, "not symmetric");
  check(forth.error == (p1.error ? p1.error : p2.error), "not the first text's error");
  check(back.error == (p2.error ? p2.error : p1.error), "not the first text's error, backwards");
  if (!p1.error && !p2.error && !comparable(p1.blockSize, p2.blockSize)) {
    check(forth.score == 0, "incomparable block sizes scored");
  }

  const ScoreResult self = compareSignatures(one, one);
  check(self.error == p1.error, "parsing differs on the same text");
  check(self.score == (p1.error ? 0 : 100), "a signature is not alike itself");

  for (const auto& [a, b] : {std::pair{one, two}, std::pair{one, one}}) {
    const int64_t pair = scorePieceStrings(a, b);
    check(pair >= 0 && pair <= 100, "pair score out of range");
    check(pair == scorePieceStrings(b, a), "pair score not symmetric");
  }
  return 0;
}
