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
  // The view points into the page that the element's document keeps.
  explicit TagElement(std::string_view raw) : startTagRaw(raw) {}

  void appendChild(Element* child);
  void write(LayoutBuffer& layout, int64_t level) const override;
  const TagElement* asTag() const override { return this; }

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

}  // namespace normaliser
