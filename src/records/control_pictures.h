// SPDX-License-Identifier: MIT
// What a person is shown in place of a control character of a page: a byte
// below 0x20 but tab and line feed, or 0x7F (DEL). A terminal acts on them
// (ESC starts a sequence that clears the screen or moves the cursor, BEL
// rings, CR writes over the line) and a browser shows them as nothing, so
// each is shown as its symbol from Unicode's Control Pictures: U+2400 to
// U+241F, and U+2421 for DEL. Every program that shows page text to a
// person shares this one mapping.
#pragma once

#include <string>
#include <string_view>

namespace pagewatch::records {

// Inline: the mail tests every byte it shows.
inline bool isControl(unsigned char c) { return (c < 0x20 && c != '\t' && c != '\n') || c == 0x7f; }

// Appends the picture of control c, three bytes of UTF-8.
void appendControlPicture(std::string& out, unsigned char c);

// text with every control as its picture and every other byte as it is.
std::string withControlPictures(std::string_view text);

}  // namespace pagewatch::records
