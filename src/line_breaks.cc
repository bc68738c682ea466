#include "line_breaks.h"

#include <algorithm>

namespace pagewatch {

std::string addNewLine(std::string_view code, std::string_view iden) {
  std::string out;
  if (iden.empty()) return std::string(code);
  out.reserve(code.size());
  for (size_t pos = 0;;) {
    size_t hit = code.find(iden, pos);
    if (hit == std::string_view::npos) {
      out.append(code.substr(pos));
      return out;
    }
    out.append(code.substr(pos, hit - pos + iden.size()));
    out.push_back('\n');
    pos = hit + iden.size();
  }
}

std::string shittyParser(std::string jscode) {
  const auto breaksAfter = [](char c) { return c == '{' || c == '}' || c == ';'; };
  const auto breaks = static_cast<size_t>(std::count_if(jscode.begin(), jscode.end(), breaksAfter));
  // Widened in place from the back: each byte moves once, and the bytes
  // before the first break do not move at all.
  size_t from = jscode.size();
  jscode.resize(from + breaks);
  char* const p = jscode.data();
  for (size_t to = jscode.size(); to != from;) {
    const char c = p[--from];
    if (breaksAfter(c)) p[--to] = '\n';
    p[--to] = c;
  }
  return jscode;
}

}  // namespace pagewatch
