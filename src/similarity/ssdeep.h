// SPDX-License-Identifier: MIT
#pragma once

// Fuzzy signature of a file: a context-triggered piecewise hash.
// A rolling hash over the last 7 bytes marks trigger points; each piece
// between two trigger points adds one Base64 character, taken from the
// piece's hash, to a piece string. The signature is
// "<blockSize>:<pieces at blockSize>:<pieces at 2 x blockSize>".

#include <cstddef>
#include <cstdint>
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
// The reader and descriptor forms read through a buffer of this size.
inline constexpr std::size_t ReadBufferSize = 65536;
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

// Signature of the source's content, read once from offset 0 to its real end
// whatever fileSize says; a read error ends the input as its end would.
// fileSize is trusted: it decides only the minimum size test and the first
// block size. Memory does not grow with the input.
SignatureResult signatureOfReader(Reader& source, int64_t fileSize);

// Signature of bytes held in memory: exactly what signatureOfFile gives for a
// file holding them (fileSize is bytes.size()).
SignatureResult signatureOfBytes(std::string_view bytes);

}  // namespace similarity
