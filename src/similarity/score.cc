// SPDX-License-Identifier: MIT
#include "similarity/score.h"

#include <charconv>
#include <optional>

#include "similarity/distance.h"
#include "similarity/ssdeep.h"

namespace similarity {
namespace {

std::optional<int64_t> parseDecimal(std::string_view text) {
  // from_chars takes an optional "-" but no "+"; "+-1" must stay invalid.
  if (text.starts_with('+')) {
    text.remove_prefix(1);
    if (text.starts_with('-')) return std::nullopt;
  }
  int64_t value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (error != std::errc{} || stop != end) return std::nullopt;
  return value;
}

// Whether a is exactly twice b, without overflowing on parsed extremes.
bool isTwice(int64_t a, int64_t b) { return a % 2 == 0 && a / 2 == b; }

}  // namespace

ParsedSignature parseSignature(std::string_view signature) {
  ParsedSignature invalid{0, {}, {}, ErrInvalidFormat};
  if (signature.empty()) return {0, {}, {}, ErrEmptyHash};
  const std::size_t first = signature.find(':');
  if (first == std::string_view::npos) return invalid;
  const std::size_t second = signature.find(':', first + 1);
  if (second == std::string_view::npos || signature.find(':', second + 1) != std::string_view::npos) {
    return invalid;
  }
  const std::optional<int64_t> blockSize = parseDecimal(signature.substr(0, first));
  if (!blockSize) return invalid;
  return {*blockSize, signature.substr(first + 1, second - first - 1), signature.substr(second + 1), {}};
}

int64_t scorePieceStrings(std::string_view pieces1, std::string_view pieces2) {
  const auto total = static_cast<int64_t>(pieces1.size() + pieces2.size());
  // Two empty strings carry no evidence of likeness; scoring them 100 would
  // make any two signatures with empty second strings look alike.
  if (total == 0) return 0;
  int64_t distance = editDistance(pieces1, pieces2);
  // Two truncating divisions in turn; a single one rounds differently.
  distance = distance * MaxPieceStringLength / total;
  distance = distance * 100 / MaxPieceStringLength;
  return 100 - distance;
}

ScoreResult compareSignatures(std::string_view signature1, std::string_view signature2) {
  const ParsedSignature parsed1 = parseSignature(signature1);
  if (parsed1.error) return {0, parsed1.error};
  const ParsedSignature parsed2 = parseSignature(signature2);
  if (parsed2.error) return {0, parsed2.error};
  if (parsed1.blockSize == parsed2.blockSize) {
    if (parsed1.pieces1 == parsed2.pieces1) return {100, {}};
    const int64_t first = scorePieceStrings(parsed1.pieces1, parsed2.pieces1);
    const int64_t second = scorePieceStrings(parsed1.pieces2, parsed2.pieces2);
    return {first > second ? first : second, {}};
  }
  // Compare the two strings made at the same block size.
  if (isTwice(parsed1.blockSize, parsed2.blockSize)) {
    return {scorePieceStrings(parsed1.pieces1, parsed2.pieces2), {}};
  }
  if (isTwice(parsed2.blockSize, parsed1.blockSize)) {
    return {scorePieceStrings(parsed1.pieces2, parsed2.pieces1), {}};
  }
  return {0, {}};
}

}  // namespace similarity
