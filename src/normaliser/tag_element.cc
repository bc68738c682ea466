// SPDX-License-Identifier: MIT
#include "normaliser/tag_element.h"

#include <vector>

#include "normaliser/utils.h"

namespace normaliser {

void TagElement::appendChild(Element* child) { children.append(child); }

std::string_view TagElement::tagName() const {
  const auto endsName = [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == '/' || c == '>';
  };
  // Comments and doctypes start "<!", "<?" or "</".
  if (startTagRaw.size() < 2 || static_cast<unsigned char>((startTagRaw[1] | 0x20) - 'a') >= 26) return {};
  size_t end = 1;
  while (end < startTagRaw.size() && !endsName(startTagRaw[end])) ++end;
  return startTagRaw.substr(1, end - 1);
}

// Children are written at the element's level, one deeper when it took an
// end tag. The walk keeps its own stack, as a tree can be as deep as the page
// has unclosed tags; texts write themselves.
void TagElement::write(LayoutBuffer& layout, int64_t level) const {
  struct Frame {
    const TagElement* tag;
    const Element* next;  // the next child to write
    int64_t level;        // the element's own level
  };
  layout.appendLine(level, startTagRaw);
  std::vector<Frame> open{{this, children.first(), level}};
  while (!open.empty()) {
    Frame& frame = open.back();
    if (frame.next == nullptr) {
      if (!frame.tag->endTagRaw.empty()) layout.appendLine(frame.level, frame.tag->endTagRaw);
      open.pop_back();
      continue;
    }
    const Element& child = *frame.next;
    frame.next = child.next;
    const int64_t childLevel = frame.tag->endTagRaw.empty() ? frame.level : frame.level + 1;
    if (const TagElement* tag = child.asTag()) {
      layout.appendLine(childLevel, tag->startTagRaw);
      if (!tag->children.empty()) {
        // frame is not used past this point, which may move it.
        open.push_back({tag, tag->children.first(), childLevel});
      } else if (!tag->endTagRaw.empty()) {
        layout.appendLine(childLevel, tag->endTagRaw);
      }
    } else {
      child.write(layout, childLevel);
    }
  }
}

}  // namespace normaliser
