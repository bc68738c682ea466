#include "normaliser/html_document.h"

#include "normaliser/utils.h"

namespace normaliser {

void htmlDocument::append(element* e) { elements.push_back(e); }

std::string htmlDocument::bytes() const {
  std::string bf;
  // The layout is the page's bytes less dropped white space, plus line feeds
  // and indentation: as a rule a little longer than the page. Room that is
  // never written costs no memory.
  bf.reserve(page_->size() + page_->size() / 2);
  for (const element& e : elements) e.write(bf, startIndent);
  return bf;
}

std::string htmlDocument::html() const { return bytes(); }

}  // namespace normaliser
