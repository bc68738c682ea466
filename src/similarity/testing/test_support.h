// SPDX-License-Identifier: MIT
#pragma once

// Inputs, an in-memory Reader and a temporary file shared by the
// subsystem's tests and fuzz targets.

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "similarity/ssdeep.h"
#include "support/text.h"

namespace similarity::testing {

using testing_support::repeated;

// Serves a string; counts calls and can fail seeks or reads on demand.
class MemoryReader final : public Reader {
 public:
  explicit MemoryReader(std::string content) : content_(std::move(content)) {}

  ReadResult read(std::span<unsigned char> buffer) override {
    ++reads;
    const std::size_t limit = std::min(content_.size(), readErrorAt);
    std::size_t count = std::min({buffer.size(), readChunk, limit - std::min(limit, position_)});
    if (readCut > 0) {
      cutState_ = cutState_ * 6364136223846793005ull + 1442695040888963407ull;
      count = std::min(count, 1 + static_cast<std::size_t>(cutState_ >> 33) % readCut);
    }
    std::copy_n(content_.begin() + static_cast<std::ptrdiff_t>(position_), count, buffer.begin());
    position_ += count;
    const bool failing = errorWithBytes ? readErrorAt < content_.size() : count == 0;
    if (failing && position_ >= readErrorAt) return {count, std::make_error_code(std::errc::io_error)};
    return {count, {}};
  }

  SeekResult seek(int64_t offset, SeekOrigin origin) override {
    ++seeks;
    if (failSeeks) return {0, std::make_error_code(std::errc::invalid_seek)};
    const int64_t base = origin == SeekOrigin::Start     ? 0
                         : origin == SeekOrigin::Current ? static_cast<int64_t>(position_)
                                                         : static_cast<int64_t>(content_.size());
    position_ = static_cast<std::size_t>(base + offset);
    return {base + offset, {}};
  }

  std::size_t position() const { return position_; }

  int reads = 0;
  int seeks = 0;
  bool failSeeks = false;
  std::size_t readErrorAt = SIZE_MAX;  // reads past this offset fail
  // The read that reaches readErrorAt fails with the bytes it read, rather than the next read without any.
  bool errorWithBytes = false;
  std::size_t readChunk = SIZE_MAX;  // the most bytes one read gives
  std::size_t readCut = 0;           // when set, each read stops after 1 to readCut bytes, at random

 private:
  std::string content_;
  std::size_t position_ = 0;
  uint64_t cutState_ = 1;
};

inline SignatureResult signatureOfString(const std::string& content) {
  MemoryReader reader(content);
  return signatureOfReader(reader, static_cast<int64_t>(content.size()));
}

// "0\n1\n...\n<count-1>\n"
inline std::string numberLines(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += std::to_string(i) + "\n";
  return text;
}

// Byte i has the value i mod 256.
inline std::string byteCycle(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i % 256);
  return bytes;
}

// A descriptor on an unlinked temporary file holding content; fd() is -1
// when the file could not be made or filled.
class TempFile {
 public:
  explicit TempFile(std::string_view content) {
    char name[] = "/tmp/similarity_test_XXXXXX";
    fd_ = ::mkostemp(name, O_CLOEXEC);
    if (fd_ < 0) return;
    ::unlink(name);
    if (::write(fd_, content.data(), content.size()) != static_cast<ssize_t>(content.size())) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~TempFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

}  // namespace similarity::testing
