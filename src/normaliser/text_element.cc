// SPDX-License-Identifier: MIT
#include "normaliser/text_element.h"

namespace normaliser {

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
