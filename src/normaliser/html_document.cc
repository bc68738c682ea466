// SPDX-License-Identifier: MIT
#include "normaliser/html_document.h"

namespace normaliser {

void HtmlDocument::append(Element* node) { elements.append(node); }

}  // namespace normaliser
