// SPDX-License-Identifier: MIT
// JSON text for pagewatch-changes --json.
#pragma once

#include <string>
#include <string_view>

namespace pagewatch::changes {

// bytes as a JSON string, quotes included: '"', '\' and control characters
// escaped, valid UTF-8 kept as it is, and each maximal invalid part of a
// sequence (as Unicode's "U+FFFD substitution of maximal subparts" counts
// them) replaced by U+FFFD, so the result is always valid JSON in UTF-8.
std::string jsonString(std::string_view bytes);

}  // namespace pagewatch::changes
