// SPDX-License-Identifier: MIT
#include "normaliser/html_document.h"

#include "normaliser/tag_element.h"

namespace normaliser {

void HtmlDocument::append(ElementRef parent, ElementRef lastChild, ElementRef node) {
  if (!lastChild.isNone()) {
    if (lastChild.kind() == ElementKind::Tag) {
      tags_[lastChild.index()].next = node;
    } else {
      texts_[lastChild.index()].next = node;
    }
  } else if (parent.isNone()) {
    first_ = node;
  } else {
    tags_[parent.index()].firstChild = node;
  }
}

std::string_view HtmlDocument::tagName(ElementRef tag) const { return tagNameOf(startTagRaw(tag)); }

PageSpan HtmlDocument::spanOf(std::string_view run) {
  const auto offset = static_cast<uint64_t>(run.data() - page_.view().data());
  if (run.size() < PageSpan::LengthLimit && offset < PageSpan::OffsetLimit) return PageSpan::of(offset, run.size());
  longRuns_.push_back(run);
  return PageSpan::of(longRuns_.size() - 1, PageSpan::LengthLimit);
}

}  // namespace normaliser
