// SPDX-License-Identifier: MIT
#include "records/control_pictures.h"

#include <algorithm>

namespace pagewatch::records {

void appendControlPicture(std::string& out, unsigned char c) {
  // DEL needs its own case: 0x2400 + 0x7F would give U+247F.
  const unsigned picture = c == 0x7f ? 0x2421 : 0x2400 + c;
  // ESC (0x1B) becomes U+241B, whose bits split 4, 6 and 6 into E2 90 9B.
  out += static_cast<char>(0xE0 | (picture >> 12));
  out += static_cast<char>(0x80 | ((picture >> 6) & 0x3F));
  out += static_cast<char>(0x80 | (picture & 0x3F));
}

std::string withControlPictures(std::string_view text) {
  std::string out;
  // A lower bound, as each control grows from one byte to three.
  out.reserve(text.size());
  for (auto at = text.begin(); at != text.end();) {
    const auto control = std::find_if(at, text.end(), [](char c) { return isControl(static_cast<unsigned char>(c)); });
    out.append(at, control);
    // The tail is already copied, and end must not be dereferenced below.
    if (control == text.end()) break;
    appendControlPicture(out, static_cast<unsigned char>(*control));
    at = control + 1;
  }
  return out;
}

}  // namespace pagewatch::records
