// SPDX-License-Identifier: MIT
#pragma once

// Fuzzy signature of a file: a context-triggered piecewise hash.
// A rolling hash over the last 7 bytes marks trigger points; each piece
// between two trigger points adds one Base64 character, taken from the
// piece's hash, to a piece string. The signature is
// "<blockSize>:<pieces at blockSize>:<pieces at 2 x blockSize>".

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

#include "similarity/errors.h"

namespace similarity {

inline constexpr uint32_t RollingWindow = 7;
inline constexpr int64_t MinBlockSize = 3;
inline constexpr int64_t MaxPieceStringLength = 64;
inline constexpr int64_t MinFileSize = 4096;
inline constexpr uint32_t HashPrime = 0x01000193;
inline constexpr uint32_t HashInit = 0x28021967;
inline constexpr std::size_t ReadBufferSize = 4096;
inline constexpr std::string_view Base64Alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// A source of bytes with a movable read position.
enum class SeekOrigin { Start, Current, End };

struct ReadResult {
  std::size_t count;      // bytes placed at the front of the buffer
  std::error_code error;  // set when the read failed; count may still be > 0
};

struct SeekResult {
  int64_t position;  // new offset from the start; meaningless on error
  std::error_code error;
};

class Reader {
 public:
  virtual ~Reader() = default;
  // Reads the next bytes into buffer. A count of 0 without error is the end
  // of input; fewer bytes than asked for is not.
  virtual ReadResult read(std::span<unsigned char> buffer) = 0;
  virtual SeekResult seek(int64_t offset, SeekOrigin origin) = 0;
};

// Reader over an open POSIX descriptor, which it never closes.
class DescriptorReader final : public Reader {
 public:
  explicit DescriptorReader(int fd) : fd_(fd) {}
  ReadResult read(std::span<unsigned char> buffer) override;
  SeekResult seek(int64_t offset, SeekOrigin origin) override;

 private:
  int fd_;
};

struct SignatureResult {
  std::string signature;  // empty whenever error is set, except as signatureOfFile says
  std::error_code error;
};

// Signature of the file open on fd, read from its start whatever its read
// position. On success the read position is restored; if restoring fails the
// signature is returned together with that error. On any other failure the
// signature is empty and the position is wherever the failing step left it.
// Errors: ErrFileTooSmall, ErrBlockSizeTooSmall, or the platform's error.
SignatureResult signatureOfFile(int fd);

// Signature of the source's content. fileSize is trusted: it decides only the minimum
// size test and the first block size; every pass reads the source from offset 0 to its
// real end. A read error ends a pass as the end of input would.
SignatureResult signatureOfReader(Reader& source, int64_t fileSize);

// Signature of bytes held in memory: exactly what signatureOfFile gives for a
// file holding them (fileSize is bytes.size()).
SignatureResult signatureOfBytes(std::string_view bytes);

// ---- Inner steps, exposed for tests and benchmarks. ----

// Plain arrays here and in PieceString, not std::array: the compiler then
// bounds their variable-index accesses and keeps the other fields of a pass's
// state in registers.
struct RollingState {
  uint8_t window[RollingWindow] = {};  // ring of the last bytes
  uint32_t h1 = 0;  // sum of the window
  uint32_t h2 = 0;  // sum weighted by age, newest x7 .. oldest x1
  uint32_t h3 = 0;  // shift-and-XOR of the recent bytes
  uint32_t n = 0;   // slot of the oldest byte, overwritten next
};

// A piece string of at most MaxPieceStringLength characters, held inline so that a
// pass makes no call and no allocation.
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
  PieceString pieces1;       // at most 63 characters during a pass
  PieceString pieces2;       // at most 31 characters during a pass
  uint32_t pieceHash1 = HashInit;
  uint32_t pieceHash2 = HashInit;
};

// A fresh 4096-byte read buffer in front of a Reader, for one pass.
class BufferedReader {
 public:
  explicit BufferedReader(Reader& source) : source_(source) {}
  // The next bytes of the source; empty at the end of input and from the
  // first read error on (bytes delivered with the error are still handed out).
  std::span<const unsigned char> next();

 private:
  Reader& source_;
  bool finished_ = false;
  std::array<unsigned char, ReadBufferSize> buffer_;
};

// By multiplying with the inverse of 3 modulo 2^64: the multiples of 3 map
// into the lowest third, and no division is needed.
inline bool isMultipleOf3(uint64_t n) {
  return n * 0xAAAAAAAAAAAAAAABull <= std::numeric_limits<uint64_t>::max() / 3;
}

// The trigger points of the block sizes below a pass's own, counted on the
// way. A pass at 3 x 2^k yields min(63, triggers at 3 x 2^k) characters, so
// a failed pass already tells which of those sizes would succeed, and the
// passes in between, bound to fail, are not read. Sizes down to 48 are
// counted (a byte then tests as a trigger point of 48 about once in 48
// times), and at least four below the pass's own, as far as MinBlockSize.
class TriggerTally {
 public:
  explicit TriggerTally(int64_t blockSize);
  // The smallest block size counted; every trigger point of a larger one is
  // one of its too.
  int64_t smallest() const { return smallest_; }
  // Counts a rolling sum that is a trigger point of smallest().
  void count(uint64_t rollingSum);
  // The block size for the next pass once this one failed: the largest
  // counted one that gives MaxPieceStringLength / 2 characters, else the one below
  // the smallest counted; 0 when that would be below MinBlockSize.
  int64_t nextBlockSize() const;

 private:
  int level_;     // the pass's block size is 3 x 2^level_
  int smallestLevel_;
  int64_t smallest_;
  std::array<int64_t, 64> triggers_{};  // [k]: at block size 3 x 2^k
};

SignatureState newSignatureState();
// The smallest 3 x 2^k with 64 x 3 x 2^k >= fileSize.
void setBlockSize(SignatureState& state, int64_t fileSize);
// One pass: restarts the rolling hash and feeds every byte of reader.
void runPass(SignatureState& state, BufferedReader& reader, TriggerTally& tally);
void feedByte(SignatureState& state, uint8_t byte, TriggerTally& tally);
void rollByte(RollingState& state, uint8_t byte);
uint32_t rollSum(const RollingState& state);
uint32_t stepPieceHash(uint8_t byte, uint32_t hash);

}  // namespace similarity
