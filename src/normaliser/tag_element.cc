#include "normaliser/tag_element.h"

#include <iterator>
#include <typeinfo>

namespace normaliser {

tagElement::~tagElement() {
  if (children.empty()) return;
  // Each tag descendant hands its children over before it dies, so no
  // destructor below this one has anything left to free.
  std::vector<std::unique_ptr<element>> doomed = std::move(children);
  while (!doomed.empty()) {
    std::unique_ptr<element> e = std::move(doomed.back());
    doomed.pop_back();
    element& node = *e;
    if (typeid(node) != typeid(tagElement)) continue;
    auto& grandchildren = static_cast<tagElement&>(node).children;
    doomed.insert(doomed.end(), std::make_move_iterator(grandchildren.begin()),
                  std::make_move_iterator(grandchildren.end()));
    grandchildren.clear();
  }
}

void tagElement::appendChild(std::unique_ptr<element> child) { children.push_back(std::move(child)); }

// The layout writer fills this in.
void tagElement::write(std::string&, int64_t) const {}

}  // namespace normaliser
