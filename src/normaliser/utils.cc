// SPDX-License-Identifier: MIT
#include "normaliser/utils.h"

#include <algorithm>

namespace normaliser {

void writeLine(std::string& layout, int64_t level, std::initializer_list<std::string_view> pieces) {
  // The same bytes as writeLineFeed, writeIndent and the strings in turn,
  // with one check of the buffer's room per line instead of one per piece:
  // the line is laid down as blanks and the strings copied over them.
  const size_t lineFeed = layout.empty() ? 0 : 1;
  const size_t blanks = level > 0 ? static_cast<size_t>(2 * level) : 0;
  size_t length = lineFeed + blanks;
  for (std::string_view piece : pieces) length += piece.size();
  const size_t at = layout.size();
  layout.append(length, ' ');
  char* to = layout.data() + at;
  if (lineFeed != 0) *to++ = '\n';
  to += blanks;
  for (std::string_view piece : pieces) to = std::copy(piece.begin(), piece.end(), to);
}

void writeLineFeed(std::string& layout) {
  if (!layout.empty()) layout.push_back('\n');
}

void writeIndent(std::string& layout, int64_t level) {
  if (level > 0) layout.append(static_cast<size_t>(2 * level), ' ');
}

std::string unifyLineFeed(std::string_view text) {
  // One pass does both replacements: a CR is dropped when a LF follows (the
  // LF stays) and becomes a LF otherwise.
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r') {
      out.push_back(text[i]);
    } else if (i + 1 == text.size() || text[i + 1] != '\n') {
      out.push_back('\n');
    }
  }
  return out;
}

}  // namespace normaliser
