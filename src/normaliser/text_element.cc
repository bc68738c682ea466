// SPDX-License-Identifier: MIT
#include "normaliser/text_element.h"

#include "normaliser/utils.h"

namespace normaliser {

void TextElement::write(LayoutBuffer& layout, int64_t level) const {
  // Most texts hold no "\r" and are split where they stand.
  std::string unified;
  std::string_view lines = text;
  if (lines.find('\r') != std::string_view::npos) lines = unified = unifyLineFeed(lines);
  // Only line feeds are trimmed: a line's own blanks and tabs stay.
  const size_t begin = lines.find_first_not_of('\n');
  if (begin == std::string_view::npos) return;
  const std::string_view body = lines.substr(begin, lines.find_last_not_of('\n') + 1 - begin);
  for (size_t from = 0;;) {
    const size_t lf = body.find('\n', from);
    layout.appendLine(level, body.substr(from, lf - from));
    if (lf == std::string_view::npos) return;
    from = lf + 1;
  }
}

}  // namespace normaliser
