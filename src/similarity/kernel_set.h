// SPDX-License-Identifier: MIT
#pragma once

// A kernel set's entry points from its Ops (piece_hash_kernel.h), for the
// file of one instruction set to build with its own flags. Internal linkage,
// as everything the kernels are made of.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "similarity/kernels.h"
#include "similarity/piece_hash_kernel.h"
#include "similarity/trigger_filter_kernel.h"

namespace similarity {
namespace {

// runsHere is for kernelSets() to say.
template <typename Ops>
KernelSet kernelSetOf(std::string_view name) {
  return {
      name, false,
      [](uint32_t* const* hashes, std::size_t hashCount, const unsigned char* bytes, std::size_t size) {
        advanceInPlanes<Ops>(hashes, hashCount, bytes, size);
      },
      [](const unsigned char* bytes, std::size_t size, const PieceWalk* walks) { hashWalks<Ops>(bytes, size, walks); },
      [](const unsigned char* newest, std::size_t count, uint8_t lowMask, uint32_t* masks) {
        filterBlocks(newest, count, lowMask, masks);
      }};
}

}  // namespace
}  // namespace similarity
