// SPDX-License-Identifier: MIT
#include "rules/ere_size.h"

#include <algorithm>
#include <optional>
#include <tuple>
#include <utility>

namespace pagewatch::rules {
namespace {

size_t capped(size_t n) { return std::min(n, MaxEreCopies + 1); }

bool isDigit(char c) { return c >= '0' && c <= '9'; }

EreCost operator+(EreCost a, EreCost b) { return {capped(a.copies + b.copies), capped(a.choices + b.choices)}; }

// A repetition: the most copies it makes of its atom, and the choices it
// adds to them (one for each optional copy, or one loop).
struct Repetition {
  size_t times = 0;
  size_t added = 0;
};

// Reads an expression as regcomp would for its size: atoms, groups, bracket
// expressions, escapes and the repetitions after them.
class EreSize {
 public:
  explicit EreSize(std::string_view ere) : ere_(ere) {}

  std::variant<EreCost, std::string> verdict() {
    EreCost cost;
    for (;;) {
      cost = cost + sequence();
      if (error_ || at_ >= ere_.size()) break;
      ++at_;  // a ")" that closes no group: a character, which may be repeated
      cost = cost + repeated(EreCost{1, 0});
    }
    if (error_) return *error_;
    if (cost.copies > MaxEreCopies)
      return "its repetitions would make over " + std::to_string(MaxEreCopies) + " copies of its parts";
    if (cost.choices > MaxEreChoices)
      return "its alternatives, optional parts, groups and anchors would make over " + std::to_string(MaxEreChoices) +
             " copies";
    return cost;
  }

 private:
  // Up to the ")" that closes the group, or the end.
  EreCost sequence() {
    EreCost cost;
    while (at_ < ere_.size() && ere_[at_] != ')' && !error_) cost = cost + repeated(atom());
    return cost;
  }

  EreCost atom() {
    const char c = ere_[at_++];
    if (c == '(') {
      const EreCost inner = sequence();
      if (at_ < ere_.size()) ++at_;
      // The group's opening and closing are choices of their own.
      return {std::max<size_t>(inner.copies, 1), capped(inner.choices + 2)};
    }
    if (c == '\\' && at_ < ere_.size()) {
      const bool wordAnchor = std::string_view("<>bB`'").find(ere_[at_++]) != std::string_view::npos;
      return {1, wordAnchor ? 1U : 0U};
    }
    if (c == '[') skipBracket();
    const bool choice = c == '|' || c == '^' || c == '$';
    return {1, choice ? 1U : 0U};
  }

  // After "[": up to its "]", which may come first (after "^") as a member.
  void skipBracket() {
    if (at_ < ere_.size() && ere_[at_] == '^') ++at_;
    if (at_ < ere_.size() && ere_[at_] == ']') ++at_;
    while (at_ < ere_.size() && ere_[at_] != ']') {
      const bool classLike = ere_[at_] == '[' && at_ + 1 < ere_.size() &&
                             std::string_view(":.=").find(ere_[at_ + 1]) != std::string_view::npos;
      if (!classLike) {
        ++at_;
        continue;
      }
      const size_t end = ere_.find(std::string{ere_[at_ + 1], ']'}, at_ + 2);
      at_ = end == std::string_view::npos ? ere_.size() : end + 2;
    }
    if (at_ < ere_.size()) ++at_;
  }

  // What an atom of the given cost makes under the repetitions after it.
  EreCost repeated(EreCost cost) {
    for (bool once = false;; once = true) {
      const std::optional<Repetition> repetition = this->repetition();
      if (!repetition) return cost;
      if (once) {
        error_ = "it repeats a repetition, which POSIX leaves undefined";
        return cost;
      }
      cost = {capped(cost.copies * repetition->times), capped(cost.choices * repetition->times + repetition->added)};
    }
  }

  // "*", "+", "?", "{m}", "{m,}" or "{m,n}" at at_: taken. Anything else is
  // left for the atoms.
  std::optional<Repetition> repetition() {
    if (at_ < ere_.size() && std::string_view("*+?").find(ere_[at_]) != std::string_view::npos) {
      ++at_;
      return Repetition{2, 1};
    }
    return at_ < ere_.size() && ere_[at_] == '{' ? interval() : std::nullopt;
  }

  // After "{": its bounds up to "}". regcomp reads "{,n}" as "{0,n}".
  std::optional<Repetition> interval() {
    size_t end = at_ + 1;
    std::optional<size_t> least = number(end);
    std::optional<size_t> most = least;
    bool open = false;
    if (const auto [c, length] = intervalToken(end); c == ',') {
      end += length;
      if (!least) least = 0;
      most = number(end);
      open = !most;
      if (open) most = least;
    }
    if (!least || end >= ere_.size() || ere_[end] != '}') return std::nullopt;
    at_ = end + 1;
    const size_t optional = open ? 1 : *most - std::min(*least, *most);
    return Repetition{capped(std::max(*least, *most) + 1), optional};
  }

  // The digits at end, taken; nullopt for none.
  std::optional<size_t> number(size_t& end) const {
    const size_t from = end;
    size_t n = 0;
    for (auto [c, length] = intervalToken(end); isDigit(c); std::tie(c, length) = intervalToken(end)) {
      n = capped(n * 10 + static_cast<size_t>(c - '0'));
      end += length;
    }
    return end == from ? std::nullopt : std::optional(n);
  }

  // The character a token inside an interval stands for, and its length.
  // regcomp reads "\," and "\0" there as "," and "0"; any other escape
  // stands for no digit or comma.
  std::pair<char, size_t> intervalToken(size_t at) const {
    if (at >= ere_.size()) return {'\0', 0};
    if (ere_[at] != '\\') return {ere_[at], 1};
    const bool read = at + 1 < ere_.size() && (ere_[at + 1] == ',' || ere_[at + 1] == '0');
    return {read ? ere_[at + 1] : '\0', 2};
  }

  std::string_view ere_;
  size_t at_ = 0;
  std::optional<std::string> error_;
};

}  // namespace

std::variant<EreCost, std::string> ereCost(std::string_view ere) { return EreSize(ere).verdict(); }

}  // namespace pagewatch::rules
