// SPDX-License-Identifier: MIT
#include "similarity/distance.h"

#include <algorithm>
#include <vector>

namespace similarity {
namespace {

// Measures how far apart two UTF-8 texts are with a dynamic programming table of which one row is
// kept. decodeAll turns the first text into code points, while editDistance decodes the second as
// it goes, so memory grows with the first text alone. Both go through decodeUtf8, which asks
// classify what a lead byte permits; malformed bytes become U+FFFD on either side and so match
// each other.
struct LeadByte {
  std::size_t length;  // sequence length; 0 when the byte cannot start one
  char32_t bits;       // payload bits of the lead byte
  // Allowed range of the second byte: narrower than 80..BF where that is
  // what rules out overlong forms, surrogates and values above U+10FFFF.
  unsigned char low;
  unsigned char high;
};

// The order of the tests counts: E0 and ED must be caught before the general three-byte range. ED
// stops at 9F because ED A0 80 would be the surrogate U+D800.
LeadByte classify(unsigned char b) {
  if (b < 0x80) return {1, b, 0, 0};
  if (b < 0xC2) return {0, 0, 0, 0};  // continuation byte, or overlong C0/C1
  if (b < 0xE0) return {2, b & 0x1Fu, 0x80, 0xBF};
  if (b == 0xE0) return {3, 0, 0xA0, 0xBF};
  if (b == 0xED) return {3, 0x0D, 0x80, 0x9F};
  if (b < 0xF0) return {3, b & 0x0Fu, 0x80, 0xBF};
  if (b == 0xF0) return {4, 0, 0x90, 0xBF};
  if (b < 0xF4) return {4, b & 0x07u, 0x80, 0xBF};
  if (b == 0xF4) return {4, 4, 0x80, 0x8F};
  return {0, 0, 0, 0};
}

std::vector<char32_t> decodeAll(std::string_view text) {
  std::vector<char32_t> chars;
  for (std::size_t pos = 0; pos < text.size();) {
    const DecodedChar c = decodeUtf8(text, pos);
    chars.push_back(c.codePoint);
    pos += c.length;
  }
  return chars;
}

}  // namespace

DecodedChar decodeUtf8(std::string_view text, std::size_t pos) {
  const LeadByte lead = classify(static_cast<unsigned char>(text[pos]));
  const DecodedChar invalid{ReplacementChar, 1};
  // Checked before any further byte is read, so a sequence cut short at the end never reads past
  // the text.
  if (lead.length == 0 || text.size() - pos < lead.length) return invalid;
  char32_t codePoint = lead.bits;
  for (std::size_t i = 1; i < lead.length; ++i) {
    const auto b = static_cast<unsigned char>(text[pos + i]);
    const unsigned char low = i == 1 ? lead.low : 0x80;
    const unsigned char high = i == 1 ? lead.high : 0xBF;
    if (b < low || b > high) return invalid;
    // Each continuation byte adds six bits: E2 82 AC goes from 2 to 0x82 to 0x20AC.
    codePoint = (codePoint << 6) | (b & 0x3Fu);
  }
  return {codePoint, lead.length};
}

int64_t editDistance(std::string_view text1, std::string_view text2) {
  const std::vector<char32_t> first = decodeAll(text1);
  std::vector<int64_t> row(first.size() + 1);
  // Row for an empty second text: dropping y characters costs y.
  for (std::size_t y = 0; y < row.size(); ++y) row[y] = static_cast<int64_t>(y);
  int64_t x = 0;
  for (std::size_t pos = 0; pos < text2.size();) {
    const DecodedChar c = decodeUtf8(text2, pos);
    pos += c.length;
    // Holds the previous row's value at y - 1, which the loop overwrites before it is needed.
    int64_t diagonal = row[0];
    row[0] = ++x;
    for (std::size_t y = 1; y < row.size(); ++y) {
      const int64_t above = row[y];
      const int64_t cost = first[y - 1] == c.codePoint ? 0 : 2;
      // row[y] is still the previous row's value and row[y - 1] already this row's. For "J"
      // against "Z" the three choices are 1 + 1, 1 + 1 and 0 + 2, giving 2.
      row[y] = std::min({above + 1, row[y - 1] + 1, diagonal + cost});
      diagonal = above;
    }
  }
  // The row has at least one element, so two empty texts give 0.
  return row.back();
}

}  // namespace similarity
