#include "normaliser/utils.h"

#include <algorithm>

namespace normaliser {

void writeLine(std::string& bf, int64_t indent, std::initializer_list<std::string_view> strs) {
  // The same bytes as writeLineFeed, writeIndent and the strings in turn,
  // with one check of the buffer's room per line instead of one per piece:
  // the line is laid down as blanks and the strings copied over them.
  const size_t lineFeed = bf.empty() ? 0 : 1;
  const size_t blanks = indent > 0 ? static_cast<size_t>(2 * indent) : 0;
  size_t length = lineFeed + blanks;
  for (std::string_view s : strs) length += s.size();
  const size_t at = bf.size();
  bf.append(length, ' ');
  char* p = bf.data() + at;
  if (lineFeed != 0) *p++ = '\n';
  p += blanks;
  for (std::string_view s : strs) p = std::copy(s.begin(), s.end(), p);
}

void writeLineFeed(std::string& bf) {
  if (!bf.empty()) bf.push_back('\n');
}

void writeIndent(std::string& bf, int64_t indent) {
  if (indent > 0) bf.append(static_cast<size_t>(2 * indent), ' ');
}

std::string unifyLineFeed(std::string_view s) {
  // One pass does both replacements: a CR is dropped when a LF follows (the
  // LF stays) and becomes a LF otherwise.
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\r') {
      out.push_back(s[i]);
    } else if (i + 1 == s.size() || s[i + 1] != '\n') {
      out.push_back('\n');
    }
  }
  return out;
}

}  // namespace normaliser
