#include "similarity/piece_hashes.h"

#include "similarity/ssdeep.h"

namespace similarity {
namespace {

constexpr uint32_t PrimeLowBits = HashPrime & 63;  // 19: two cheap adds, no multiply

// Four hashes at a time: each byte's steps are independent of one another,
// so the four multiply-XOR chains overlap.
void advanceFour(uint32_t* a, uint32_t* b, uint32_t* c, uint32_t* d, const unsigned char* bytes,
                 std::size_t size) {
  uint32_t ha = *a, hb = *b, hc = *c, hd = *d;
  for (std::size_t i = 0; i < size; ++i) {
    const uint32_t byte = bytes[i];
    ha = (ha * PrimeLowBits) ^ byte;
    hb = (hb * PrimeLowBits) ^ byte;
    hc = (hc * PrimeLowBits) ^ byte;
    hd = (hd * PrimeLowBits) ^ byte;
  }
  *a = ha, *b = hb, *c = hc, *d = hd;
}

}  // namespace

void advancePieceHashes(std::span<uint32_t* const> hashes, const unsigned char* bytes, std::size_t size) {
  uint32_t unused = 0;
  for (std::size_t k = 0; k < hashes.size(); k += 4) {
    const auto at = [&](std::size_t i) { return i < hashes.size() ? hashes[i] : &unused; };
    advanceFour(at(k), at(k + 1), at(k + 2), at(k + 3), bytes, size);
  }
}

}  // namespace similarity
