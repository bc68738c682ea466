#include "normaliser/html_document.h"

namespace normaliser {

void htmlDocument::append(std::unique_ptr<element> e) { elements.push_back(std::move(e)); }

}  // namespace normaliser
