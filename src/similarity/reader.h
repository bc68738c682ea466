// SPDX-License-Identifier: MIT
#pragma once

// A source of bytes with a movable read position, what a signature reads.

#include <cstddef>
#include <cstdint>
#include <span>
#include <system_error>

namespace similarity {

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
  [[nodiscard]] virtual ReadResult read(std::span<unsigned char> buffer) = 0;
  [[nodiscard]] virtual SeekResult seek(int64_t offset, SeekOrigin origin) = 0;
};

// Reader over an open POSIX descriptor, which it never closes.
class DescriptorReader final : public Reader {
 public:
  explicit DescriptorReader(int fd) : fd_(fd) {}
  [[nodiscard]] ReadResult read(std::span<unsigned char> buffer) override;
  [[nodiscard]] SeekResult seek(int64_t offset, SeekOrigin origin) override;

 private:
  int fd_;
};

}  // namespace similarity
