// SPDX-License-Identifier: MIT
// An element made by a start tag, self-closing tag, comment or doctype.
#pragma once

#include <string_view>

#include "normaliser/element.h"

namespace normaliser {

class TagElement final : public Element {
 public:
  // The view points into the page that the element's document keeps.
  explicit TagElement(std::string_view raw) : Element(ElementKind::Tag), startTagRaw(raw) {}

  void appendChild(Element* child);

  // Lowered tag name, used only to match end tags; empty for comments and
  // doctypes. Read from startTagRaw where the tokenizer found it, from the
  // letter after "<" up to white space, "/" or ">", rather than kept: a
  // page makes millions of elements.
  std::string_view tagName() const;

  // The token's bytes, tag name lowered; never empty.
  std::string_view startTagRaw;
  // The bytes of the end tag that closed the element; empty when none did.
  std::string_view endTagRaw;
  ElementList children;
};

// The node as a tag; null when it is a text.
inline const TagElement* asTag(const Element& node) {
  return node.kind == ElementKind::Tag ? static_cast<const TagElement*>(&node) : nullptr;
}

}  // namespace normaliser
