// SPDX-License-Identifier: MIT
// Texts that tests and benchmarks build.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace testing_support {

// unit, count times over.
inline std::string repeated(std::string_view unit, size_t count) {
  std::string text;
  text.reserve(unit.size() * count);
  for (size_t k = 0; k < count; ++k) text += unit;
  return text;
}

}  // namespace testing_support
