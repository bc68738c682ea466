// SPDX-License-Identifier: MIT
#pragma once

// Similarity score of two fuzzy signatures, 0 (unrelated or not comparable)
// to 100 (alike).

#include <cstdint>
#include <string_view>
#include <system_error>

#include "similarity/errors.h"

namespace similarity {

struct ScoreResult {
  int64_t score;  // 0 whenever error is set
  std::error_code error;
};

// Signatures are comparable when their block sizes are equal or one is twice
// the other; piece strings made at the same block size are then compared.
// The error, ErrEmptyHash or ErrInvalidFormat, is that of the first of the
// two texts that does not parse. Symmetric in its arguments, apart from
// which error is reported when both are invalid.
[[nodiscard]] ScoreResult compareSignatures(std::string_view signature1, std::string_view signature2);

struct ParsedSignature {
  int64_t blockSize;
  std::string_view pieces1;  // views into the parsed text
  std::string_view pieces2;
  std::error_code error;
};

// Parses "<decimal>:<piece1>:<piece2>": exactly three fields; the first an
// optionally signed decimal that fits in 64 bits, the others any bytes.
[[nodiscard]] ParsedSignature parseSignature(std::string_view signature);

// Pair score of two piece strings, 0 to 100, from their edit distance scaled
// to their combined length.
int64_t scorePieceStrings(std::string_view pieces1, std::string_view pieces2);

}  // namespace similarity
