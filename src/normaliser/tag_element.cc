// SPDX-License-Identifier: MIT
#include "normaliser/tag_element.h"

#include "normaliser/byte_classes.h"

namespace normaliser {

std::string_view tagNameOf(std::string_view startTagRaw) {
  // Comments and doctypes start "<!", "<?" or "</".
  if (startTagRaw.size() < 2 || static_cast<unsigned char>((startTagRaw[1] | 0x20) - 'a') >= 26) return {};
  size_t end = 1;
  while (end < startTagRaw.size() && !hasClass(startTagRaw[end], EndsNameClass)) ++end;
  return startTagRaw.substr(1, end - 1);
}

}  // namespace normaliser
