// SPDX-License-Identifier: MIT
#include "normaliser/html_document.h"

#include "normaliser/utils.h"

namespace normaliser {

void HtmlDocument::append(Element* node) { elements.append(node); }

std::string HtmlDocument::layout() const {
  std::string layout;
  // The layout is the page's bytes less dropped white space, plus line feeds
  // and indentation: as a rule a little longer than the page, up to twice as
  // long on deeply indented pages. Room that is never written costs no
  // memory, and the line breaks are then inserted within the same buffer.
  layout.reserve(2 * page_->size());
  for (const Element& node : elements) node.write(layout, TopLevel);
  return layout;
}

}  // namespace normaliser
