// SPDX-License-Identifier: MIT
// Page text as markup text. Names and lines are bytes from anywhere: every
// one of them goes through here before it reaches a file of the site.
#pragma once

#include <string>
#include <string_view>

namespace pagewatch::history {

// What becomes of a control character (below U+0020 but tab and line feed,
// and U+007F), which XML forbids and a browser shows as nothing.
enum class Controls {
  Picture,  // its symbol from Unicode's Control Pictures, such as U+240D for CR (records/control_pictures.h)
  Drop,     // nothing: for the feed, where XML forbids the character itself
};

// Appends bytes to out as text that is safe in an element and in a quoted
// attribute value: "&", "<", ">", '"' and "'" as references, each invalid
// UTF-8 sequence (a maximal invalid subpart) as U+FFFD, controls as told.
// With Controls::Drop the noncharacters U+FFFE and U+FFFF go too, so the
// result is always valid XML 1.0 character data.
void appendEscaped(std::string& out, std::string_view bytes, Controls controls = Controls::Picture);

std::string escaped(std::string_view bytes, Controls controls = Controls::Picture);

}  // namespace pagewatch::history
