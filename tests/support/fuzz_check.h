// SPDX-License-Identifier: MIT
// The check of a fuzz target's property: a failure is told on standard error
// and aborts, which libFuzzer reports with the input that caused it.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstdlib>

namespace testing_support {

inline void check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "property failed: %s\n", what);
  std::abort();
}

// The same for a property of one byte of the input.
inline void check(bool ok, const char* what, size_t at) {
  if (ok) return;
  std::fprintf(stderr, "property failed at byte %zu: %s\n", at, what);
  std::abort();
}

}  // namespace testing_support
