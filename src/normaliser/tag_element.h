// SPDX-License-Identifier: MIT
// An element made by a start tag, self-closing tag, comment or doctype.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "normaliser/element.h"

namespace normaliser {

class TagElement final : public Element {
 public:
  // Both views point into the page that the element's document keeps.
  TagElement(std::string_view tagName, std::string_view startTagRaw)
      : Element(ElementKind::Tag), tagName(tagName), startTagRaw(startTagRaw) {}

  void appendChild(Element* child);
  void write(LayoutBuffer& layout, int64_t level) const override;

  // Lowered tag name, used only to match end tags; empty for comments and
  // doctypes.
  std::string_view tagName;
  // The token's bytes, tag name lowered; never empty.
  std::string_view startTagRaw;
  // The bytes of the end tag that closed the element; empty when none did.
  std::string_view endTagRaw;
  ElementList children;
};

}  // namespace normaliser
