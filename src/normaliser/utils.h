// SPDX-License-Identifier: MIT
// Line writing for the snapshot layout: every line but the first is preceded
// by one "\n", and a line at level n starts with 2 × n spaces.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace normaliser {

// The level of the top-level elements.
inline constexpr int64_t TopLevel = 0;

// Starts a new line: writeLineFeed, writeIndent, then each of pieces.
void writeLine(std::string& layout, int64_t level, std::initializer_list<std::string_view> pieces);

// "\n", unless layout is still empty, so the layout never begins with one.
void writeLineFeed(std::string& layout);

// level times two spaces.
void writeIndent(std::string& layout, int64_t level);

// Every "\r\n" as "\n", then every other "\r" as "\n": a CR LF pair is one
// line break and a lone CR is one of its own.
std::string unifyLineFeed(std::string_view text);

}  // namespace normaliser
