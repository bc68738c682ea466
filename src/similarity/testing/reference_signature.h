// SPDX-License-Identifier: MIT
#pragma once

// The signature as the plain procedure makes it: one pass over the source per
// block size, halving from the first block size until the first piece string
// is long enough. Kept for the tests and the fuzz target, which compare the
// one-read signature with it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <string_view>

#include "similarity/ssdeep.h"

namespace similarity::reference {

struct RollingState {
  uint8_t window[RollingWindow] = {};  // ring of the last bytes
  uint32_t h1 = 0;                     // sum of the window
  uint32_t h2 = 0;                     // sum weighted by age, newest x7 .. oldest x1
  uint32_t h3 = 0;                     // shift-and-XOR of the recent bytes
  uint32_t n = 0;                      // slot of the oldest byte, overwritten next
};

class PieceString {
 public:
  std::string_view view() const { return {chars_, size_}; }
  int64_t size() const { return static_cast<int64_t>(size_); }
  void append(char c) { chars_[size_++] = c; }
  void clear() { size_ = 0; }

 private:
  char chars_[MaxPieceStringLength] = {};
  std::size_t size_ = 0;
};

struct SignatureState {
  RollingState rolling;
  int64_t blockSize = MinBlockSize;  // always 3 x 2^k
  PieceString pieces1;               // at most 63 characters during a pass
  PieceString pieces2;               // at most 31 characters during a pass
  uint32_t pieceHash1 = HashInit;
  uint32_t pieceHash2 = HashInit;
};

// A fresh 4096-byte read buffer in front of a Reader, for one pass.
class BufferedReader {
 public:
  explicit BufferedReader(Reader& source) : source_(source) {}
  // The next bytes of the source; empty at the end of input and from the
  // first read error on (bytes delivered with the error are still handed out).
  std::span<const unsigned char> next() {
    if (finished_) return {};
    const ReadResult got = source_.read(buffer_);
    finished_ = got.count == 0 || static_cast<bool>(got.error);
    return {buffer_.data(), got.count};
  }

 private:
  Reader& source_;
  bool finished_ = false;
  std::array<unsigned char, 4096> buffer_;
};

inline bool isMultipleOf3(uint64_t n) { return n * 0xAAAAAAAAAAAAAAABull <= std::numeric_limits<uint64_t>::max() / 3; }

// s mod B == B - 1, B = 3 x 2^k.
inline bool isTrigger(uint64_t rollingSum, int64_t blockSize) {
  const uint64_t next = rollingSum + 1;
  const auto size = static_cast<uint64_t>(blockSize);
  const uint64_t lowBits = (size & (~size + 1)) - 1;
  return (next & lowBits) == 0 && isMultipleOf3(next);
}

inline SignatureState newSignatureState() { return {}; }

inline void setBlockSize(SignatureState& state, int64_t fileSize) {
  const int64_t ceilingOfSixtyFourth = fileSize / 64 + (fileSize % 64 > 0 ? 1 : 0);
  state.blockSize = MinBlockSize;
  while (state.blockSize < ceilingOfSixtyFourth) state.blockSize *= 2;
}

inline uint32_t stepPieceHash(uint8_t byte, uint32_t hash) { return (hash * HashPrime) ^ byte; }

inline void rollByte(RollingState& state, uint8_t byte) {
  state.h2 = state.h2 - state.h1 + RollingWindow * byte;
  state.h1 = state.h1 + byte - state.window[state.n];
  state.window[state.n] = byte;
  state.n = state.n + 1 == RollingWindow ? 0 : state.n + 1;
  state.h3 = (state.h3 << 5) ^ byte;
}

inline uint32_t rollSum(const RollingState& state) { return state.h1 + state.h2 + state.h3; }

inline char pieceChar(uint32_t pieceHash) { return Base64Alphabet[pieceHash & 63]; }

inline void feedByte(SignatureState& state, uint8_t byte) {
  state.pieceHash1 = stepPieceHash(byte, state.pieceHash1);
  state.pieceHash2 = stepPieceHash(byte, state.pieceHash2);
  rollByte(state.rolling, byte);
  const uint64_t rollingSum = rollSum(state.rolling);
  if (!isTrigger(rollingSum, state.blockSize)) return;
  if (state.pieces1.size() < MaxPieceStringLength - 1) {
    state.pieces1.append(pieceChar(state.pieceHash1));
    state.pieceHash1 = HashInit;
  }
  if (isTrigger(rollingSum, 2 * state.blockSize) && state.pieces2.size() < MaxPieceStringLength / 2 - 1) {
    state.pieces2.append(pieceChar(state.pieceHash2));
    state.pieceHash2 = HashInit;
  }
}

// One pass: restarts the rolling hash and feeds every byte of reader.
inline void runPass(SignatureState& state, BufferedReader& reader) {
  SignatureState pass = state;
  pass.rolling = {};
  for (auto bytes = reader.next(); !bytes.empty(); bytes = reader.next()) {
    for (const uint8_t byte : bytes) feedByte(pass, byte);
  }
  state = pass;
}

inline SignatureResult finalSignature(SignatureState& state) {
  if (rollSum(state.rolling) != 0) {
    state.pieces1.append(pieceChar(state.pieceHash1));
    state.pieces2.append(pieceChar(state.pieceHash2));
  }
  std::string signature = std::to_string(state.blockSize);
  signature.append(":").append(state.pieces1.view());
  signature.append(":").append(state.pieces2.view());
  return {std::move(signature), {}};
}

// Plain halving: a pass at every block size from the first down to the one
// that gives enough characters.
inline SignatureResult halvingSignature(Reader& source, int64_t fileSize) {
  if (fileSize < MinFileSize) return {{}, ErrFileTooSmall};
  SignatureState state = newSignatureState();
  setBlockSize(state, fileSize);
  for (;;) {
    if (const SeekResult moved = source.seek(0, SeekOrigin::Start); moved.error) {
      return {{}, moved.error};
    }
    BufferedReader reader(source);
    runPass(state, reader);
    if (state.pieces1.size() >= MaxPieceStringLength / 2) break;
    if (state.blockSize == MinBlockSize) return {{}, ErrBlockSizeTooSmall};
    state.blockSize /= 2;
    state.pieceHash1 = state.pieceHash2 = HashInit;
    state.pieces1.clear();
    state.pieces2.clear();
  }
  return finalSignature(state);
}

}  // namespace similarity::reference
