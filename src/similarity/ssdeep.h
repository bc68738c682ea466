// SPDX-License-Identifier: MIT
#pragma once

// Fuzzy signature of a file: a context-triggered piecewise hash.
// A rolling hash over the last 7 bytes marks trigger points; each piece
// between two trigger points adds one Base64 character, taken from the
// piece's hash, to a piece string. The signature is
// "<blockSize>:<pieces at blockSize>:<pieces at 2 x blockSize>".
// The input is read once for all block sizes: docs/signature.md says why
// that gives what a pass per block size gives.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

#include "similarity/errors.h"
#include "similarity/reader.h"

namespace similarity {

inline constexpr uint32_t RollingWindow = 7;
inline constexpr int64_t MinBlockSize = 3;
inline constexpr int64_t MaxPieceStringLength = 64;
inline constexpr int64_t MinFileSize = 4096;
inline constexpr uint32_t HashPrime = 0x01000193;
inline constexpr uint32_t HashInit = 0x28021967;
// The reader and descriptor forms read through a buffer of this size.
inline constexpr std::size_t ReadBufferSize = 65536;
inline constexpr std::string_view Base64Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

struct SignatureResult {
  std::string signature;  // empty whenever error is set, except as signatureOfFile says
  std::error_code error;
};

// Signature of the file open on fd, read from its start whatever its read
// position. On success the read position is restored; if restoring fails the
// signature is returned together with that error. On any other failure the
// signature is empty and the position is wherever the failing step left it.
// Errors: ErrFileTooSmall, ErrBlockSizeTooSmall, or the platform's error.
[[nodiscard]] SignatureResult signatureOfFile(int fd);

// Signature of the source's content, read once from offset 0 to its real end
// whatever fileSize says; a read error ends the input as its end would.
// fileSize is trusted: it decides only the minimum size test and the first
// block size. Memory does not grow with the input.
[[nodiscard]] SignatureResult signatureOfReader(Reader& source, int64_t fileSize);

// Signature of bytes that arrive in chunks of any size, fed one after the
// other: finish() gives exactly what signatureOfBytes gives for all of them
// together, however they were cut, though their size is known only at the
// end (docs/signature.md). Memory does not grow with the input.
class SignatureStream {
 public:
  SignatureStream();
  // For bytes of a size trusted in advance, which decides only the minimum
  // size test and the first block size, as signatureOfReader says.
  explicit SignatureStream(int64_t trustedSize);
  ~SignatureStream();
  SignatureStream(SignatureStream&&) noexcept;
  SignatureStream& operator=(SignatureStream&&) noexcept;

  void feed(std::string_view bytes);
  // The signature of everything fed so far.
  [[nodiscard]] SignatureResult finish() const;

 private:
  class State;
  std::unique_ptr<State> state_;
};

// Signature of bytes held in memory: exactly what signatureOfFile gives for a
// file holding them (fileSize is bytes.size()).
[[nodiscard]] SignatureResult signatureOfBytes(std::string_view bytes);

}  // namespace similarity
