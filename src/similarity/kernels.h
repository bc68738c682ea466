// SPDX-License-Identifier: MIT
#pragma once

// The two inner loops of a signature, each built once per instruction set:
// the piece hashes over bytes without a trigger point of theirs, and the
// filter that finds where a trigger point can be. A set is compiled in where
// the compiler has its instructions and used where the processor runs them;
// the signature takes the first set that runs here, chosen once. The tests
// check every set this processor runs against the byte-at-a-time forms.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace similarity {

// Feeds every byte to each of hashCount hashes: hash = hash x HashPrime XOR
// byte. Only the low 6 bits of the results are exact: a piece hash reaches
// the signature only through its low 6 bits, and those bits of a product and
// of an XOR depend only on the low 6 bits of the operands.
using AdvancePieceHashes = void (*)(uint32_t* const* hashes, std::size_t hashCount, const unsigned char* bytes,
                                    std::size_t size);

// After the byte at `end`, the pieces of the strings whose bits are set in
// `strings` (bit s for string s) end.
struct Cut {
  std::size_t end;
  unsigned strings;
};

// The bytes from .. to - 1, over which two piece strings are hashed, both
// from HashInit at `from`: each of the `count` cuts (increasing ends, each
// below to) ends pieces, and `to` ends the last piece of each string. The
// hashes of string s's pieces go to out[s] one after the other, exact in
// their low 6 bits only.
struct PieceWalk {
  std::size_t from;
  std::size_t to;
  const Cut* cuts;
  std::size_t count;
  uint32_t* out[2];
};

// Hashes the pieces of two walks of the same bytes, `size` long.
using HashWalks = void (*)(const unsigned char* bytes, std::size_t size, const PieceWalk* walks);

// For each of the `count` blocks of 32 positions from newest on (the 6 bytes
// before newest readable), the positions whose rolling sum plus one has its
// low bits under lowMask all zero: masks[block] gets bit i for position i.
using CandidateMasks = void (*)(const unsigned char* newest, std::size_t count, uint8_t lowMask, uint32_t* masks);

struct KernelSet {
  std::string_view name;  // "avx512", "avx2clmul", "avx2", "portable"
  bool runsHere;          // whether this processor has the set's instructions
  AdvancePieceHashes advancePieceHashes;
  HashWalks hashWalks;
  CandidateMasks candidateMasks;
};

// Every set compiled in, the fastest first; "portable" is always there and
// always runs.
std::span<const KernelSet> kernelSets();

// The set the signature uses: the first of kernelSets() that runs here.
const KernelSet& chosenKernels();

// The chosen set's AdvancePieceHashes.
void advancePieceHashes(std::span<uint32_t* const> hashes, const unsigned char* bytes, std::size_t size);

// The chosen set's HashWalks.
void hashWalks(const unsigned char* bytes, std::size_t size, const PieceWalk (&walks)[2]);

// Each set's entry points, from the file built for its instruction set.
KernelSet portableKernels();
KernelSet avx2Kernels();       // where PAGEWATCH_AVX2_KERNELS is defined
KernelSet avx2ClmulKernels();  // where PAGEWATCH_AVX2_CLMUL_KERNELS is defined
KernelSet avx512Kernels();     // where PAGEWATCH_AVX512_KERNELS is defined

}  // namespace similarity
