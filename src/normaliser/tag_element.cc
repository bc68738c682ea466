#include "normaliser/tag_element.h"

#include <iterator>
#include <typeinfo>

#include "normaliser/utils.h"

namespace normaliser {
namespace {

using elementList = std::vector<std::unique_ptr<element>>;

// Moves list onto the stack so that its first element is popped first.
void pushReversed(elementList& stack, elementList& list) {
  stack.insert(stack.end(), std::make_move_iterator(list.rbegin()), std::make_move_iterator(list.rend()));
  list.clear();
}

}  // namespace

tagElement::~tagElement() {
  if (children.empty()) return;
  // Each tag descendant hands its children over before it dies, so no
  // destructor below this one has anything left to free. Nodes die in page
  // order, the order they were allocated in, which the allocator frees
  // fastest.
  elementList stack;
  pushReversed(stack, children);
  while (!stack.empty()) {
    std::unique_ptr<element> e = std::move(stack.back());
    stack.pop_back();
    element& node = *e;
    if (typeid(node) == typeid(tagElement)) pushReversed(stack, static_cast<tagElement&>(node).children);
  }
}

void tagElement::appendChild(std::unique_ptr<element> child) { children.push_back(std::move(child)); }

// Children are written at the element's level, one deeper when it took an
// end tag. The walk keeps its own stack, as a tree can be as deep as the page
// has unclosed tags; texts write themselves.
void tagElement::write(std::string& bf, int64_t indent) const {
  struct frame {
    const tagElement* e;
    size_t next;    // index of the next child to write
    int64_t level;  // the element's own level
  };
  writeLine(bf, indent, {startTagRaw});
  std::vector<frame> open{{this, 0, indent}};
  while (!open.empty()) {
    frame& f = open.back();
    const int64_t childLevel = f.e->endTagRaw.empty() ? f.level : f.level + 1;
    if (f.next == f.e->children.size()) {
      if (!f.e->endTagRaw.empty()) writeLine(bf, f.level, {f.e->endTagRaw});
      open.pop_back();
      continue;
    }
    const element& child = *f.e->children[f.next++];
    if (typeid(child) == typeid(tagElement)) {
      const auto& tag = static_cast<const tagElement&>(child);
      writeLine(bf, childLevel, {tag.startTagRaw});
      open.push_back({&tag, 0, childLevel});  // f is not used past this point
    } else {
      child.write(bf, childLevel);
    }
  }
}

}  // namespace normaliser
