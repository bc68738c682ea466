// SPDX-License-Identifier: MIT
#pragma once

// Piece hashes advanced over bytes that hold no trigger point of theirs.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace similarity {

// Feeds every byte to each hash: hash = hash x HashPrime XOR byte. Only the
// low 6 bits of the results are exact: a piece hash reaches the signature
// only through its low 6 bits, and those bits of a product and of an XOR
// depend only on the low 6 bits of the operands.
void advancePieceHashes(std::span<uint32_t* const> hashes, const unsigned char* bytes, std::size_t size);

// One instruction set's way of doing what advancePieceHashes does.
using AdvancePieceHashes = void (*)(uint32_t* const* hashes, std::size_t hashCount, const unsigned char* bytes,
                                    std::size_t size);
struct PieceHashKernel {
  std::string_view name;
  AdvancePieceHashes advance;
};

// The kernels this machine can run, the one advancePieceHashes uses first.
// The tests check every one of them.
std::span<const PieceHashKernel> pieceHashKernels();

}  // namespace similarity
