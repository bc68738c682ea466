// SPDX-License-Identifier: MIT
#include "rules/ere_size.h"

#include <algorithm>

namespace pagewatch::rules {
namespace {

size_t capped(size_t n) { return std::min(n, MaxEreCopies + 1); }

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Reads an expression as regcomp would for its size: atoms, groups, bracket
// expressions, escapes and the repetitions after them.
class EreSize {
 public:
  explicit EreSize(std::string_view ere) : ere_(ere) {}

  std::optional<std::string> verdict() {
    size_t copies = 0;
    for (;;) {
      copies = capped(copies + sequence());
      if (error_ || at_ >= ere_.size()) break;
      ++at_;  // a ")" that closes no group
    }
    if (error_) return error_;
    if (copies > MaxEreCopies)
      return "its repetitions would make over " + std::to_string(MaxEreCopies) + " copies of its parts";
    return std::nullopt;
  }

 private:
  // Up to the ")" that closes the group, or the end.
  size_t sequence() {
    size_t copies = 0;
    while (at_ < ere_.size() && ere_[at_] != ')' && !error_) copies = capped(copies + repeated(atom()));
    return copies;
  }

  size_t atom() {
    const char c = ere_[at_++];
    if (c == '(') {
      const size_t inner = sequence();
      if (at_ < ere_.size()) ++at_;
      return std::max<size_t>(inner, 1);
    }
    if (c == '\\' && at_ < ere_.size()) ++at_;
    if (c == '[') skipBracket();
    return 1;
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

  // The copies of an atom of size copies under the repetitions after it.
  size_t repeated(size_t copies) {
    for (bool once = false;; once = true) {
      size_t times = 0;
      if (at_ < ere_.size() && std::string_view("*+?").find(ere_[at_]) != std::string_view::npos) {
        ++at_;
        times = 2;
      } else if (!interval(times)) {
        return copies;
      }
      if (once) {
        error_ = "it repeats a repetition, which POSIX leaves undefined";
        return copies;
      }
      copies = capped(copies * times);
    }
  }

  // "{m}", "{m,}" or "{m,n}" at at_: taken, and times set to the most
  // copies it makes; anything else is left for the atoms.
  bool interval(size_t& times) {
    if (at_ >= ere_.size() || ere_[at_] != '{') return false;
    size_t end = at_ + 1;
    const std::optional<size_t> least = number(end);
    std::optional<size_t> most = least;
    if (least && end < ere_.size() && ere_[end] == ',') {
      ++end;
      most = number(end);
      if (!most) most = least;
    }
    if (!least || end >= ere_.size() || ere_[end] != '}') return false;
    at_ = end + 1;
    times = capped(std::max(*least, *most) + 1);
    return true;
  }

  // The digits at end, taken; nullopt for none.
  std::optional<size_t> number(size_t& end) const {
    const size_t from = end;
    size_t n = 0;
    for (; end < ere_.size() && isDigit(ere_[end]); ++end) n = capped(n * 10 + static_cast<size_t>(ere_[end] - '0'));
    return end == from ? std::nullopt : std::optional(n);
  }

  std::string_view ere_;
  size_t at_ = 0;
  std::optional<std::string> error_;
};

}  // namespace

std::optional<std::string> tooCostly(std::string_view ere) { return EreSize(ere).verdict(); }

}  // namespace pagewatch::rules
