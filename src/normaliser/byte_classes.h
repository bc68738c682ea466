// SPDX-License-Identifier: MIT
// The classes of bytes that the tokenizer asks about inside a tag, each a bit
// of one table: a byte is classed by one look-up instead of a chain of
// comparisons.
#pragma once

#include <array>
#include <cstdint>

namespace normaliser {

// One bit each, so that a byte's entry holds all of its classes.
enum ByteClass : uint8_t {
  WhiteSpaceClass = 1,         // TAB, LF, FF, CR and space
  EndsNameClass = 2,           // ends a tag name: white space, "/" or ">"
  EndsAttributeNameClass = 4,  // those and "="
  EndsUnquotedValueClass = 8,  // white space or ">"
  CapitalClass = 16,           // an ASCII capital letter
};

inline constexpr std::array<uint8_t, 256> ByteClasses = [] {
  std::array<uint8_t, 256> classes{};
  for (const char c : {'\t', '\n', '\f', '\r', ' '}) {
    classes[static_cast<unsigned char>(c)] =
        WhiteSpaceClass | EndsNameClass | EndsAttributeNameClass | EndsUnquotedValueClass;
  }
  classes['/'] = EndsNameClass | EndsAttributeNameClass;
  classes['>'] = EndsNameClass | EndsAttributeNameClass | EndsUnquotedValueClass;
  classes['='] = EndsAttributeNameClass;
  for (unsigned char c = 'A'; c <= 'Z'; ++c) classes[c] = CapitalClass;
  return classes;
}();

// Whether c is of any of classes.
inline bool hasClass(char c, uint8_t classes) { return (ByteClasses[static_cast<unsigned char>(c)] & classes) != 0; }

}  // namespace normaliser
