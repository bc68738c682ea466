#include "normaliser/html_document.h"

#include "normaliser/utils.h"

namespace normaliser {

void htmlDocument::append(element* e) { elements.push_back(e); }

std::string htmlDocument::bytes() const {
  std::string bf;
  // The layout is the page's bytes less dropped white space, plus line feeds
  // and indentation: as a rule a little longer than the page, up to twice as
  // long on deeply indented pages. Room that is never written costs no
  // memory, and the line breaks are then inserted within the same buffer.
  bf.reserve(2 * page_->size());
  for (const element& e : elements) e.write(bf, startIndent);
  return bf;
}

std::string htmlDocument::html() const { return bytes(); }

}  // namespace normaliser
