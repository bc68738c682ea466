// SPDX-License-Identifier: MIT
#include "normaliser/html_document.h"

namespace normaliser {

void HtmlDocument::append(Element* node) { elements.append(node); }

void HtmlDocument::write(LayoutSink& sink, size_t bufferSize) const {
  LayoutBuffer layout(sink, bufferSize);
  for (const Element& node : elements) node.write(layout, TopLevel);
  layout.flush();
}

}  // namespace normaliser
