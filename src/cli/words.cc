// SPDX-License-Identifier: MIT
#include "cli/words.h"

#include <array>

namespace pagewatch {

std::string counted(uint64_t n, std::string_view one, std::string_view many) {
  return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

std::string byteSize(uint64_t bytes) {
  if (bytes < 1000) return counted(bytes, "byte", "bytes");
  constexpr std::array<std::string_view, 5> units{"kB", "MB", "GB", "TB", "PB"};
  // Tenths of the unit, rounded half up without overflow; a size that
  // rounds to 1000 of a unit takes the next.
  const auto tenthsOf = [bytes](uint64_t scale) { return (bytes / (scale / 20) + 1) / 2; };
  uint64_t scale = 1000;
  size_t unit = 0;
  for (; unit + 1 < units.size() && tenthsOf(scale) >= 10000; ++unit) scale *= 1000;
  const uint64_t tenths = tenthsOf(scale);
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " " + std::string(units[unit]);
}

}  // namespace pagewatch
