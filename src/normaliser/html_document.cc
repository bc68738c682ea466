#include "normaliser/html_document.h"

#include "normaliser/utils.h"

namespace normaliser {

void htmlDocument::append(std::unique_ptr<element> e) { elements.push_back(std::move(e)); }

std::string htmlDocument::bytes() const {
  std::string bf;
  for (const auto& e : elements) e->write(bf, startIndent);
  return bf;
}

std::string htmlDocument::html() const { return bytes(); }

}  // namespace normaliser
