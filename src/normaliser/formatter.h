// The page normaliser's entry: a page as the snapshot layout, one tag,
// comment, doctype or text line per line, two spaces of indentation for
// every enclosing element that took an end tag.
#pragma once

#include <string>
#include <string_view>

namespace normaliser {

// Never fails: any bytes give a layout, an empty one for a page without
// elements. The layout never begins with "\n" and ends with one only when
// the last raw text written does.
std::string Format(std::string_view s);

}  // namespace normaliser
