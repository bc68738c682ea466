// An element made by a start tag, self-closing tag, comment or doctype.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "normaliser/element.h"

namespace normaliser {

class tagElement final : public element {
 public:
  tagElement(std::string tagName, std::string startTagRaw)
      : tagName(std::move(tagName)), startTagRaw(std::move(startTagRaw)) {}
  // Frees the subtree without recursion, so any depth can be dropped.
  ~tagElement() override;

  void appendChild(std::unique_ptr<element> child);
  void write(std::string& bf, int64_t indent) const override;

  // Lowered tag name, used only to match end tags; empty for comments and
  // doctypes.
  std::string tagName;
  // The token's bytes, tag name lowered; never empty.
  std::string startTagRaw;
  // The bytes of the end tag that closed the element; empty when none did.
  std::string endTagRaw;
  std::vector<std::unique_ptr<element>> children;
};

}  // namespace normaliser
