// SPDX-License-Identifier: MIT
// The last step of normalising a page: a line break after every "{", "}"
// and ";", so that code a page packs onto one line spreads over several
// lines of the snapshot. It knows no syntax: scripts, style sheets,
// attribute values, character references and text are all treated alike.
#pragma once

#include <string>
#include <string_view>

namespace pagewatch {

// text with every occurrence of marker followed by "\n"; occurrences never
// overlap and inserted text is not searched again.
std::string breakAfterEach(std::string_view text, std::string_view marker);

// A "\n" inserted behind every "{", "}" and ";" byte, in one pass within the
// text's own buffer; the same text as breakAfterEach with "{", then "}", then
// ";".
std::string breakAfterBracesAndSemicolons(std::string layout);

}  // namespace pagewatch
