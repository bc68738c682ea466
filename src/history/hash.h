// SPDX-License-Identifier: MIT
// A 64-bit hash of bytes, of the FNV kind taken a word at a time, for what
// must not change from one build to the next: the ids of feed entries, the
// tails of long file names, and telling whether a snapshot changed. Not
// for anything an attacker could choose to collide.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace pagewatch::history {

uint64_t hashBytes(std::string_view bytes, uint64_t seed = 0xcbf29ce484222325ULL);

// Sixteen lower-case hex digits.
std::string hexDigest(uint64_t hash);

}  // namespace pagewatch::history
