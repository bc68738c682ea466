// SPDX-License-Identifier: MIT
// The rules file, ./pagewatch.rules: what the operator counts as worth
// telling of each page. The companions read it when they show a change,
// never when one is recorded; pagewatch itself never reads it.
//
// One rule a line: a word, then its argument, the rest of the line after
// the word and the blanks (spaces, tabs) that follow it, taken as bytes
// (trailing blanks included). Blanks before the word are allowed; a line
// whose first other byte is "#" is a comment, one of blanks alone is
// ignored.
//
//   page NAME          the rules that follow, up to the next page line, hold
//                      for the page of that watch-list name; page lines in a
//                      row open one block for all of them
//   ignore ERE         lines that match are taken out of both sides
//   ignore-space       lines compared with their runs of blanks made one
//   within ERE         only the element whose opening line first matches
//   only-added         lines only the page before had are not told
//   alert-after N      an empty page told once it stayed empty N runs
//   remind-every N     and again every N runs while it stays so
//   show-code          changed lines of scripts and styles shown in the mail
//   notify URL         where the page's news also goes (an Apprise URL)
//
// Rules before the first page line hold for every page. A page gets those
// and the rules of every block that names it: lists (ignore, notify) add
// up, flags hold once set, and of the single values (within, alert-after,
// remind-every) the last set wins, so one in a page's block wins over one
// set before.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace pagewatch::rules {

// The most memory the compiled expressions of a file may hold together, by
// Pattern::heldBytes: short lines of costly expressions must not add up to
// gigabytes either.
inline constexpr size_t MaxPatternBytes = 64 << 20;

// A POSIX extended regular expression (as grep -E takes it), compiled in
// the C locale so that it matches bytes, whatever the locale: a line's
// bytes are never decoded. Copies share the compiled form.
class Pattern {
 public:
  // The pattern, or why it is refused: regerror's words, or what would
  // make it cost too much to compile, which is also more than bytesLeft held
  // compiled (what the expressions of a file have left of MaxPatternBytes).
  static std::variant<Pattern, std::string> compile(std::string_view ere, size_t bytesLeft = MaxPatternBytes);
  // Whether the pattern matches somewhere in text, which may hold any byte.
  bool matches(std::string_view text) const;
  const std::string& ere() const { return ere_; }
  // About the most memory its compiled form holds.
  size_t heldBytes() const { return heldBytes_; }

 private:
  struct Compiled;
  Pattern(std::string ere, size_t heldBytes, std::shared_ptr<const Compiled> compiled);
  std::string ere_;
  size_t heldBytes_ = 0;
  std::shared_ptr<const Compiled> compiled_;
};

// A within rule and the rules-file line that set it, for the warning when
// it matches nothing.
struct Within {
  Pattern pattern;
  size_t line = 0;
};

// The effective rules of one page.
struct PageRules {
  std::vector<Pattern> ignore;
  bool ignoreSpace = false;
  std::optional<Within> within;
  bool onlyAdded = false;
  size_t alertAfter = 1;   // 1: an empty page is told at once
  size_t remindEvery = 0;  // 0: never again
  bool showCode = false;
  std::vector<std::string> notify;

  // Whether any rule changes which lines of a change are told (ignore,
  // ignore-space, within, only-added). Without one, a caller shows the
  // change exactly as it does without a rules file, on its own path.
  bool hasLineRules() const { return !ignore.empty() || ignoreSpace || within || onlyAdded; }
};

// The range of each number.
inline constexpr size_t MaxRuns = 100000;
inline constexpr size_t MinAlertAfter = 1;
inline constexpr size_t MinRemindEvery = 0;
// Longer lines are refused: no name or expression needs more, and an
// expression of megabytes would cost regcomp that much memory many times.
inline constexpr size_t MaxRuleLineBytes = 4096;

// A line that breaks the rules, left out of them.
struct RuleError {
  size_t line = 0;  // from 1
  std::string what;
  std::string message() const;  // "pagewatch.rules:LINE: WHAT"
};

// A page line, for pagewatch-check to find names that the watch list lacks.
struct PageLine {
  size_t line = 0;
  std::string name;
};

// The rules of a file, every good line kept and every bad one an error.
class RuleFile {
 public:
  RuleFile() : blocks_(1) {}
  const std::vector<RuleError>& errors() const { return errors_; }
  const std::vector<PageLine>& pageLines() const { return pageLines_; }
  // The rules of the page of that watch-list name (matched byte for byte).
  PageRules rulesFor(std::string_view name) const;

 private:
  friend class Parser;
  // The rules of the lines before the first page line, then of each block.
  struct Block {
    std::vector<std::string> names;  // none for the lines before the first
    PageRules rules;
    bool setsAlertAfter = false, setsRemindEvery = false;
  };
  std::vector<Block> blocks_;
  std::vector<RuleError> errors_;
  std::vector<PageLine> pageLines_;
};

// The rules of the file's text; lines are cut at "\n" (a "\r" before it is
// part of the line and is named as an error).
RuleFile parseRules(std::string_view text);

// The rules file of the working directory (RulesPath), parsed. A missing
// file is no rules: every change is told. One that cannot be read, or is
// not a regular file (never opened, so a FIFO holds no one up), is an
// error: "pagewatch.rules: REASON", without the program's name.
std::variant<RuleFile, std::string> readRules();

}  // namespace pagewatch::rules
