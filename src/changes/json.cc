// SPDX-License-Identifier: MIT
#include "changes/json.h"

#include <cstdio>

namespace pagewatch::changes {
namespace {

bool within(unsigned char c, unsigned char low, unsigned char high) { return c >= low && c <= high; }

// The length of the valid UTF-8 sequence at the front of text, or 0 and in
// invalid the length of the part to replace by one U+FFFD.
size_t validSequence(std::string_view text, size_t& invalid) {
  const auto c = static_cast<unsigned char>(text[0]);
  size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
  if (c < 0x80) return 1;
  if (within(c, 0xC2, 0xDF)) length = 2;
  else if (within(c, 0xE0, 0xEF)) length = 3, low = c == 0xE0 ? 0xA0 : 0x80, high = c == 0xED ? 0x9F : 0xBF;
  else if (within(c, 0xF0, 0xF4)) length = 4, low = c == 0xF0 ? 0x90 : 0x80, high = c == 0xF4 ? 0x8F : 0xBF;
  size_t i = 1;
  for (; length != 0 && i < length && i < text.size(); ++i) {
    const auto next = static_cast<unsigned char>(text[i]);
    if (!(i == 1 ? within(next, low, high) : within(next, 0x80, 0xBF))) break;
  }
  if (length != 0 && i == length) return length;
  invalid = i;
  return 0;
}

}  // namespace

std::string jsonString(std::string_view bytes) {
  std::string out = "\"";
  out.reserve(bytes.size() + 2);
  while (!bytes.empty()) {
    const auto c = static_cast<unsigned char>(bytes[0]);
    size_t invalid = 0;
    const size_t valid = validSequence(bytes, invalid);
    if (valid == 0) {
      out += "\xEF\xBF\xBD";
      bytes.remove_prefix(invalid);
      continue;
    }
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else {
      out += bytes.substr(0, valid);
    }
    bytes.remove_prefix(valid);
  }
  return out + "\"";
}

}  // namespace pagewatch::changes
