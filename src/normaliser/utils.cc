#include "normaliser/utils.h"

namespace normaliser {

void writeLine(std::string& bf, int64_t indent, std::initializer_list<std::string_view> strs) {
  writeLineFeed(bf);
  writeIndent(bf, indent);
  for (std::string_view s : strs) bf.append(s);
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
