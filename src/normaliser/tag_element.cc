// SPDX-License-Identifier: MIT
#include "normaliser/tag_element.h"

#include "normaliser/byte_classes.h"

namespace normaliser {

// Links children into the element's list and reads its name from the raw start tag on each call.
void TagElement::appendChild(Element* child) { children.append(child); }

std::string_view TagElement::tagName() const {
  // Comments and doctypes start "<!", "<?" or "</".
  if (startTagRaw.size() < 2 || static_cast<unsigned char>((startTagRaw[1] | 0x20) - 'a') >= 26) return {};
  // Index 0 is the "<": for "<br/>" the scan stops at 3, giving "br".
  size_t end = 1;
  while (end < startTagRaw.size() && !hasClass(startTagRaw[end], EndsNameClass)) ++end;
  return startTagRaw.substr(1, end - 1);
}

}  // namespace normaliser
