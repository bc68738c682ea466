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

std::string shittyParser(std::string_view jscode) {
  const auto breaksAfter = [](char c) { return c == '{' || c == '}' || c == ';'; };
  std::string out;
  out.reserve(jscode.size() + std::count_if(jscode.begin(), jscode.end(), breaksAfter));
  for (char c : jscode) {
    out.push_back(c);
    if (breaksAfter(c)) out.push_back('\n');
  }
  return out;
}

}  // namespace pagewatch
