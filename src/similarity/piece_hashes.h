// SPDX-License-Identifier: MIT
#pragma once

// Piece hashes advanced over bytes that hold no trigger point of theirs.

#include <cstddef>
#include <cstdint>
#include <span>

namespace similarity {

// Feeds every byte to each hash: hash = hash x HashPrime XOR byte. Only the
// low 6 bits of the results are exact: a piece hash reaches the signature
// only through its low 6 bits, and those bits of a product and of an XOR
// depend only on the low 6 bits of the operands.
void advancePieceHashes(std::span<uint32_t* const> hashes, const unsigned char* bytes, std::size_t size);

}  // namespace similarity
