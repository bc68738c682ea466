// SPDX-License-Identifier: MIT
// Counts in the words of every program's output, as a person writes them:
// "1 line", "2 lines", "2.1 MB".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace pagewatch {

// n and one when n is 1, else many: "1 line", "0 lines". Digits are not
// grouped: scripts read these counts too.
std::string counted(uint64_t n, std::string_view one, std::string_view many);

// A size in bytes as a person reads it: "1 byte", "999 bytes", then to a
// tenth in decimal units, "1.0 kB", "2.1 MB", "3.4 GB".
std::string byteSize(uint64_t bytes);

}  // namespace pagewatch
