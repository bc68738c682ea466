// SPDX-License-Identifier: MIT
// How a text of the page (TextElement, element.h) is cut into lines.
#pragma once

#include <string>
#include <string_view>

namespace normaliser {

// Every "\r\n" as "\n", then every other "\r" as "\n": a CR LF pair is one
// line break and a lone CR is one of its own. A text's lines are cut there.
std::string unifyLineFeed(std::string_view text);

}  // namespace normaliser
