// SPDX-License-Identifier: MIT
// Lines of a snapshot as the layout makes them: two spaces of indentation
// for each enclosing element with an end tag, the end tag at its start
// tag's, and a line break after every "{", "}" and ";" that starts the rest
// of the line at column 0.
#pragma once

#include <cstddef>
#include <string_view>

#include "records/lines.h"

namespace pagewatch::rules {

// The line without its "\n".
std::string_view bodyOf(std::string_view line);

// The line without the spaces it starts with.
std::string_view withoutIndentation(std::string_view line);

// The index of the last line of the element whose opening line is open:
// its end tag's line, or, without an end tag, the last of the lines that
// continue the opening line after its breaks (see elementOf).
size_t elementEnd(const records::Lines& lines, size_t open);

}  // namespace pagewatch::rules
