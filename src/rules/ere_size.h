// SPDX-License-Identifier: MIT
// What a POSIX extended regular expression would cost regcomp, told before
// it is compiled. regcomp copies a repeated part once for each repetition,
// and a part repeated again once more for each of those, so that
// "((a{99}){99}){99}" or "a++++...+" takes gigabytes. It also finds, for each
// of the places where a match may go more than one way without reading a
// byte (an alternative, an optional or starred part, a group, an anchor),
// every other such place it may reach: memory and time that grow with the
// square and the cube of their number, so that " {1,19111}" takes gigabytes
// and "(a?|a?|...)*" seconds. A rules file must not make the companions run
// out of memory.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <variant>

namespace pagewatch::rules {

// The most copies of its parts that an expression may make.
inline constexpr size_t MaxEreCopies = 100000;
// The most copies of alternatives, optional or starred parts, groups and
// anchors: up to this, regcomp takes under 20 MB and half a second.
inline constexpr size_t MaxEreChoices = 1024;

// What regcomp makes of an expression: copies of its atoms, and copies of
// its choices, each counted once for every time the repetitions around it
// may make it stand.
struct EreCost {
  size_t copies = 0;
  size_t choices = 0;
  // About what regcomp keeps of it, at most: a node for each copy, and for
  // each choice the choices it may reach.
  size_t bytes() const { return 40 * copies + 10 * choices * choices; }
};

// The cost of ere, or why regcomp is not to be given it: a repetition
// repeated at once ("a+*", "a{2}+", which POSIX leaves undefined), more
// than MaxEreCopies copies of its parts, or more than MaxEreChoices copies
// of its choices.
std::variant<EreCost, std::string> ereCost(std::string_view ere);

}  // namespace pagewatch::rules
