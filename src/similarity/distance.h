// SPDX-License-Identifier: MIT
#pragma once

// Edit distance of two UTF-8 texts, counted in characters.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace similarity {

struct DecodedChar {
  char32_t codePoint;
  std::size_t length;  // bytes consumed, at least 1
};

inline constexpr char32_t ReplacementChar = U'\uFFFD';

// The character starting at text[pos] (pos < text.size()). A byte that does
// not start a complete, well-formed sequence (stray continuation byte,
// overlong form, surrogate, above U+10FFFF, or cut short) decodes as one
// U+FFFD of length 1, so decoding resumes at the very next byte.
DecodedChar decodeUtf8(std::string_view text, std::size_t pos);

// Least cost of turning text1 into text2: insert or delete 1, replace 2.
int64_t editDistance(std::string_view text1, std::string_view text2);

}  // namespace similarity
