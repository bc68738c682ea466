// SPDX-License-Identifier: MIT
#pragma once

#include <system_error>

namespace similarity {

// The subsystem's own failures. They travel as std::error_code in the
// subsystem's category, so they compare equal only to themselves and stand
// apart from platform errors (generic category) that the same calls return:
//   if (result.error == similarity::ErrFileTooSmall) ...
enum Error : int {
  ErrFileTooSmall = 1,   // input under the smallest size that gets a signature
  ErrBlockSizeTooSmall,  // even the smallest block size gives too few pieces
  ErrEmptyHash,          // empty signature text
  ErrInvalidFormat,      // signature text not "blocksize:piece1:piece2"
};

const std::error_category& errorCategory() noexcept;

// Found by argument-dependent lookup when an Error converts to std::error_code.
std::error_code make_error_code(Error error) noexcept;

}  // namespace similarity

template <>
struct std::is_error_code_enum<similarity::Error> : std::true_type {};
