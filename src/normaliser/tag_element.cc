#include "normaliser/tag_element.h"

#include <typeinfo>
#include <vector>

#include "normaliser/utils.h"

namespace normaliser {

void tagElement::appendChild(element* child) { children.push_back(child); }

// Children are written at the element's level, one deeper when it took an
// end tag. The walk keeps its own stack, as a tree can be as deep as the page
// has unclosed tags; texts write themselves.
void tagElement::write(std::string& bf, int64_t indent) const {
  struct frame {
    const tagElement* e;
    const element* next;  // the next child to write
    int64_t level;        // the element's own level
  };
  writeLine(bf, indent, {startTagRaw});
  std::vector<frame> open{{this, children.first(), indent}};
  while (!open.empty()) {
    frame& f = open.back();
    if (f.next == nullptr) {
      if (!f.e->endTagRaw.empty()) writeLine(bf, f.level, {f.e->endTagRaw});
      open.pop_back();
      continue;
    }
    const element& child = *f.next;
    f.next = child.next;
    const int64_t childLevel = f.e->endTagRaw.empty() ? f.level : f.level + 1;
    if (typeid(child) == typeid(tagElement)) {
      const auto& tag = static_cast<const tagElement&>(child);
      writeLine(bf, childLevel, {tag.startTagRaw});
      if (!tag.children.empty()) {
        open.push_back({&tag, tag.children.first(), childLevel});  // f is not used past this point
      } else if (!tag.endTagRaw.empty()) {
        writeLine(bf, childLevel, {tag.endTagRaw});
      }
    } else {
      child.write(bf, childLevel);
    }
  }
}

}  // namespace normaliser
