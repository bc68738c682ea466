#include "normaliser/text_element.h"

#include "normaliser/utils.h"

namespace normaliser {

void textElement::write(std::string& bf, int64_t indent) const {
  // Most texts hold no "\r" and are split where they stand.
  std::string unified;
  std::string_view t = text;
  if (t.find('\r') != std::string_view::npos) t = unified = unifyLineFeed(t);
  // Only line feeds are trimmed: a line's own blanks and tabs stay.
  const size_t begin = t.find_first_not_of('\n');
  if (begin == std::string_view::npos) return;
  const std::string_view body = t.substr(begin, t.find_last_not_of('\n') + 1 - begin);
  for (size_t from = 0;;) {
    const size_t lf = body.find('\n', from);
    writeLine(bf, indent, {body.substr(from, lf - from)});
    if (lf == std::string_view::npos) return;
    from = lf + 1;
  }
}

}  // namespace normaliser
