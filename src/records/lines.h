// SPDX-License-Identifier: MIT
// A text as its lines, each a view of the text with its "\n"; only the last
// line may lack one (a text that does not end in "\n"). Joining the lines
// gives the text back, byte for byte.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pagewatch::records {

using Lines = std::vector<std::string_view>;

Lines splitLines(std::string_view text);

std::string joinLines(const Lines& lines);

}  // namespace pagewatch::records
