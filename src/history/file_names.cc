// SPDX-License-Identifier: MIT
#include "history/file_names.h"

#include <cstdint>

#include "history/hash.h"

namespace pagewatch::history {
namespace {

// Longest encoded name kept whole; a file name stays far below 255 bytes.
constexpr size_t MaxEncoded = 160;

bool keptAsIs(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; }

}  // namespace

std::string pageStem(std::string_view name) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string stem = "page-";
  size_t cut = 0;  // the encoding's length at the last byte boundary within MaxEncoded
  for (const char c : name) {
    if (keptAsIs(c)) {
      stem += c;
    } else {
      const auto b = static_cast<uint8_t>(c);
      stem += '_';
      stem += hex[b >> 4];
      stem += hex[b & 15];
    }
    if (stem.size() <= 5 + MaxEncoded) cut = stem.size();
  }
  if (stem.size() <= 5 + MaxEncoded) return stem;
  // "~" marks the hashed form, which no encoding of a shorter name holds.
  stem.resize(cut);
  return stem + "~" + hexDigest(hashBytes(name));
}

std::string pageFileName(std::string_view stem, size_t part) {
  return std::string(stem) + "." + std::to_string(part) + ".html";
}

}  // namespace pagewatch::history
