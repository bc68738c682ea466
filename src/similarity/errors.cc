// SPDX-License-Identifier: MIT
#include "similarity/errors.h"

#include <string>

namespace similarity {
namespace {

// Lets Error values travel as std::error_code: make_error_code pairs the number with the one
// category object that errorCategory hands out, and message turns the number back into text.
class SimilarityCategory final : public std::error_category {
 public:
  const char* name() const noexcept override { return "similarity"; }

  std::string message(int value) const override {
    // A code can carry any int, so numbers outside the enum pass the switch and get the general
    // text below.
    switch (static_cast<Error>(value)) {
      case ErrFileTooSmall:
        return "did not process files large enough to produce meaningful results";
      case ErrBlockSizeTooSmall:
        return "unable to establish a sufficient block size";
      case ErrEmptyHash:
        return "empty string";
      case ErrInvalidFormat:
        return "invalid ssdeep format";
    }
    return "unknown similarity error";
  }
};

}  // namespace

// Categories compare by address, so codes are equal only if all of them refer to this single
// instance.
const std::error_category& errorCategory() noexcept {
  // A function-local static: built on first use, thread-safe, read-only after.
  static const SimilarityCategory instance;
  return instance;
}

std::error_code make_error_code(Error error) noexcept { return {static_cast<int>(error), errorCategory()}; }

}  // namespace similarity
