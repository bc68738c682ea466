// SPDX-License-Identifier: MIT
#include "similarity/errors.h"

#include <gtest/gtest.h>

#include <string>
#include <system_error>
#include <vector>

namespace similarity {
namespace {

// Checks the text of each Error and that a code equals only itself. Converting an Error to
// std::error_code goes through make_error_code, so both tests cover that path too.
TEST(Errors, MessagesAreFixed) {
  const std::vector<std::pair<Error, std::string>> cases = {
      {ErrFileTooSmall, "did not process files large enough to produce meaningful results"},
      {ErrBlockSizeTooSmall, "unable to establish a sufficient block size"},
      {ErrEmptyHash, "empty string"},
      {ErrInvalidFormat, "invalid ssdeep format"},
  };
  for (const auto& [error, message] : cases) {
    EXPECT_EQ(std::error_code(error).message(), message);
  }
}

TEST(Errors, RecognisedByIdentityOnly) {
  const std::vector<Error> all = {ErrFileTooSmall, ErrBlockSizeTooSmall, ErrEmptyHash, ErrInvalidFormat};
  for (const Error a : all) {
    const std::error_code code = a;
    // True means a nonzero value, which is why the enum starts at 1: a code of 0 would read as
    // success.
    EXPECT_TRUE(code);
    // Runs over all pairs, so two errors sharing a number would fail here.
    for (const Error b : all) EXPECT_EQ(code == b, a == b);
    // Same number, other category: a platform error never matches.
    EXPECT_NE(code, std::error_code(static_cast<int>(a), std::generic_category()));
    EXPECT_NE(code, std::error_code(static_cast<int>(a), std::system_category()));
  }
  // The category is compared by identity, not by its name.
  EXPECT_EQ(std::error_code(ErrEmptyHash).category(), errorCategory());
}

}  // namespace
}  // namespace similarity
