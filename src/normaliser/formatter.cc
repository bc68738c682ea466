// SPDX-License-Identifier: MIT
#include "normaliser/formatter.h"

#include <utility>

#include "normaliser/parser.h"

namespace normaliser {

std::string layoutOf(std::string page) {
  StringSink layout;
  writeLayout(std::move(page), layout);
  return std::move(layout.text);
}

void writeLayout(std::string page, LayoutSink& sink, size_t bufferSize) {
  parse(std::move(page)).write(sink, bufferSize);
}

}  // namespace normaliser
