#include "normaliser/text_element.h"

namespace normaliser {

// The layout writer fills this in.
void textElement::write(std::string&, int64_t) const {}

}  // namespace normaliser
