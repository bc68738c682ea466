// An element made by a start tag, self-closing tag, comment or doctype.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "normaliser/element.h"

namespace normaliser {

class tagElement final : public element {
 public:
  // Both views point into the page that the element's document keeps.
  tagElement(std::string_view tagName, std::string_view startTagRaw)
      : tagName(tagName), startTagRaw(startTagRaw) {}

  void appendChild(element* child);
  void write(std::string& bf, int64_t indent) const override;

  // Lowered tag name, used only to match end tags; empty for comments and
  // doctypes.
  std::string_view tagName;
  // The token's bytes, tag name lowered; never empty.
  std::string_view startTagRaw;
  // The bytes of the end tag that closed the element; empty when none did.
  std::string_view endTagRaw;
  elementList children;
};

}  // namespace normaliser
