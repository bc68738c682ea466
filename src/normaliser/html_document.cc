// SPDX-License-Identifier: MIT
#include "normaliser/html_document.h"

namespace normaliser {

void HtmlDocument::append(Element* node) { elements.append(node); }

void HtmlDocument::write(LayoutSink& sink) const {
  LayoutBuffer layout(sink);
  for (const Element& node : elements) node.write(layout, TopLevel);
  layout.flush();
}

}  // namespace normaliser
