// SPDX-License-Identifier: MIT
#include "changes/json.h"

#include <cstdio>

#include "records/utf8.h"

namespace pagewatch::changes {

std::string jsonString(std::string_view bytes) {
  std::string out = "\"";
  out.reserve(bytes.size() + 2);
  while (!bytes.empty()) {
    const auto c = static_cast<unsigned char>(bytes[0]);
    const auto [length, valid] = records::utf8SequenceAt(bytes);
    if (!valid) {
      out += records::ReplacementCharacter;
      bytes.remove_prefix(length);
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
      out += bytes.substr(0, length);
    }
    bytes.remove_prefix(length);
  }
  return out + "\"";
}

}  // namespace pagewatch::changes
