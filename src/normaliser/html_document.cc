// SPDX-License-Identifier: MIT
#include "normaliser/html_document.h"

namespace normaliser {

std::string_view HtmlDocument::tagName(ElementRef tag) const { return tagNameOf(startTagRaw(tag)); }

PageSpan HtmlDocument::longSpanOf(std::string_view run) {
  longRuns_.push_back(run);
  return PageSpan::of(longRuns_.size() - 1, PageSpan::LengthLimit);
}

}  // namespace normaliser
