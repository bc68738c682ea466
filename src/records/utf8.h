// SPDX-License-Identifier: MIT
// The UTF-8 check of text shown to people (the mail's JSON, the site): a
// page's bytes are kept as they are where they are UTF-8, and each maximal
// invalid part of a sequence (Unicode's "maximal subpart", so that a cut or
// a stray byte costs one replacement and never the characters after it) is
// shown as one U+FFFD.
#pragma once

#include <cstddef>
#include <string_view>

namespace pagewatch::records {

inline constexpr std::string_view ReplacementCharacter = "\xEF\xBF\xBD";

// What starts text (never empty): a valid sequence of length bytes (1 for
// ASCII), or, when valid is false, length bytes to show as one U+FFFD.
struct Utf8Sequence {
  size_t length;
  bool valid;
};
Utf8Sequence utf8SequenceAt(std::string_view text);

}  // namespace pagewatch::records
