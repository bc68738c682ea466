// SPDX-License-Identifier: MIT
// The page normaliser's entry: a page as the snapshot layout, one tag,
// comment, doctype or text line per line, two spaces of indentation for
// every enclosing element that took an end tag.
#pragma once

#include <string>

#include "normaliser/layout_buffer.h"

namespace normaliser {

// Never fails: any bytes give a layout, an empty one for a page without
// elements. The layout never begins with "\n" and ends with one only when
// the last raw text written does. Takes the page by value: the tree is built
// over it in place, without a copy, when the caller moves it in.
std::string layoutOf(std::string s);

// The same layout handed to sink in chunks as it is written, so that it is
// never held whole; the page and its tree are freed before this returns.
// The chunks are at most bufferSize bytes, bar a raw text longer than that.
void writeLayout(std::string page, LayoutSink& sink, size_t bufferSize = LayoutBuffer::DefaultCapacity);

}  // namespace normaliser
