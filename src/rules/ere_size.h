// SPDX-License-Identifier: MIT
// What a POSIX extended regular expression would cost regcomp, told before
// it is compiled. regcomp copies a repeated part once for each repetition,
// and a part repeated again once more for each of those, so that
// "((a{99}){99}){99}" or "a++++...+" takes gigabytes; a rules file must not
// make the companions run out of memory.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace pagewatch::rules {

// The most copies of its parts that an expression may make.
inline constexpr size_t MaxEreCopies = 100000;

// Why regcomp is not to be given ere, or nullopt: a repetition repeated at
// once ("a+*", "a{2}+", which POSIX leaves undefined), or more than
// MaxEreCopies copies of its parts (each atom counted once for every time
// the repetitions around it may make it stand).
std::optional<std::string> tooCostly(std::string_view ere);

}  // namespace pagewatch::rules
