// SPDX-License-Identifier: MIT
#include "records/utf8.h"

#include <cstdint>

namespace pagewatch::records {

// Takes the length and second-byte bounds from the lead byte, then checks the following bytes
// until one does not fit.
Utf8Sequence utf8SequenceAt(std::string_view text) {
  // Past the end reads as 0, below every continuation range, so a cut sequence is invalid.
  const auto byte = [&](size_t i) { return i < text.size() ? static_cast<uint8_t>(text[i]) : 0; };
  const uint8_t lead = byte(0);
  if (lead < 0x80) return {1, true};
  size_t length = 0;
  uint8_t low = 0x80, high = 0xBF;  // the bounds of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    // A lower second byte would be an overlong form.
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  }
  if (length == 0) return {1, false};
  for (size_t i = 1; i < length; ++i) {
    const uint8_t b = byte(i);
    // E2 82 41 gives {2, false}, leaving 41 to be read next.
    if (b < (i == 1 ? low : 0x80) || b > (i == 1 ? high : 0xBF)) return {i, false};
  }
  return {length, true};
}

}  // namespace pagewatch::records
