#include "normaliser/tag_element.h"

#include <iterator>
#include <typeinfo>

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

// The layout writer fills this in.
void tagElement::write(std::string&, int64_t) const {}

}  // namespace normaliser
