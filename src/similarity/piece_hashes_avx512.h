// SPDX-License-Identifier: MIT
#pragma once

// The piece hash kernel for AVX-512 with carry-less multiplication, in a
// file of its own that is built with those instructions enabled; only where
// the compiler has them. The caller checks that the processor runs them.

#include <cstddef>
#include <cstdint>

namespace similarity {

void advancePieceHashesAvx512(uint32_t* const* hashes, std::size_t hashCount, const unsigned char* bytes,
                              std::size_t size);

}  // namespace similarity
