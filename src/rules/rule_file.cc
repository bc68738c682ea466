// SPDX-License-Identifier: MIT
#include "rules/rule_file.h"

#include <locale.h>
#include <regex.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <charconv>

#include "records/lines.h"
#include "rules/ere_size.h"
#include "workdir/files.h"
#include "workdir/paths.h"

namespace pagewatch::rules {

// regcomp and regexec read the locale of the calling thread: this makes it
// the C locale for the call, where every byte is a character of its own.
class CLocale {
 public:
  // uselocale swaps the locale of this thread alone and returns the one before, which the
  // destructor puts back on every way out of the scope.
  CLocale() : previous_(uselocale(c())) {}
  ~CLocale() { uselocale(previous_); }
  // A copy would put the previous locale back a second time, perhaps after the thread had moved on
  // to another.
  CLocale(const CLocale&) = delete;
  CLocale& operator=(const CLocale&) = delete;

 private:
  static locale_t c() {
    // Made at the first use and kept for the life of the process, so that a match costs no
    // newlocale and a live CLocale cannot see it freed.
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t{});
    return locale;
  }
  locale_t previous_;
};

// Owns what regcomp allocated. Copies of a Pattern share one of these, and the last to go runs
// regfree.
struct Pattern::Compiled {
  regex_t regex{};
  ~Compiled() { regfree(&regex); }
};

Pattern::Pattern(std::string ere, size_t heldBytes, std::shared_ptr<const Compiled> compiled)
    : ere_(std::move(ere)), heldBytes_(heldBytes), compiled_(std::move(compiled)) {}

std::variant<Pattern, std::string> Pattern::compile(std::string_view ere, size_t bytesLeft) {
  std::string text(ere);
  // regcomp takes a C string and would stop at the NUL: "a\0b" would quietly become "a".
  if (text.find('\0') != std::string::npos) return std::string("the expression holds a NUL byte");
  // The cost is reckoned from the text before regcomp runs, because regcomp itself would take the
  // memory these two checks are there to refuse.
  auto cost = ereCost(text);
  if (auto* why = std::get_if<std::string>(&cost)) return std::move(*why);
  if (std::get<EreCost>(cost).bytes() > bytesLeft)
    return "with it the file's expressions would hold over " + std::to_string(MaxPatternBytes >> 20) + " MB compiled";
  const CLocale c;
  regex_t regex;
  // REG_NOSUB because matches() asks only whether there is a match, never where.
  if (const int error = regcomp(&regex, text.c_str(), REG_EXTENDED | REG_NOSUB); error != 0) {
    char words[256];
    regerror(error, &regex, words, sizeof words);
    return std::string(words);
  }
  auto compiled = std::make_shared<Compiled>();
  // The struct is copied with its pointers, so from here compiled owns the allocations and the
  // local must not be freed as well.
  compiled->regex = regex;
  return Pattern(std::move(text), std::get<EreCost>(cost).bytes(), std::move(compiled));
}

bool Pattern::matches(std::string_view text) const {
  const CLocale c;
  // REG_STARTEND bounds the text by the offsets, so it needs no NUL at its
  // end and may hold NUL bytes.
  regmatch_t bounds{0, static_cast<regoff_t>(text.size())};
  // Any result but 0 reads as no match, a failure of regexec as much as REG_NOMATCH.
  return regexec(&compiled_->regex, text.data(), 1, &bounds, REG_STARTEND) == 0;
}

std::string RuleError::message() const {
  return std::string(workdir::RulesName) + ":" + std::to_string(line) + ": " + what;
}

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Blanks alone give an empty view: the iterator is then the end, and substr at the size is
// allowed.
std::string_view skipBlanks(std::string_view text) {
  const auto it = std::find_if_not(text.begin(), text.end(), isBlank);
  return text.substr(static_cast<size_t>(it - text.begin()));
}

enum class Word { Page, Ignore, IgnoreSpace, Within, OnlyAdded, AlertAfter, RemindEvery, ShowCode, Notify };

struct RuleWord {
  std::string_view name;
  Word word;
  bool takesArgument;
};

constexpr RuleWord Words[] = {
    {"page", Word::Page, true},
    {"ignore", Word::Ignore, true},
    {"ignore-space", Word::IgnoreSpace, false},
    {"within", Word::Within, true},
    {"only-added", Word::OnlyAdded, false},
    {"alert-after", Word::AlertAfter, true},
    {"remind-every", Word::RemindEvery, true},
    {"show-code", Word::ShowCode, false},
    {"notify", Word::Notify, true},
};

// The name must equal a word whole and in the same case, so "Page" gives null. The pointer is into
// the constant table and stays valid.
const RuleWord* ruleWord(std::string_view name) {
  for (const RuleWord& known : Words)
    if (known.name == name) return &known;
  return nullptr;
}

// "\"text\"" for a message: the text as it stands, cut when long.
std::string quoted(std::string_view text) {
  // A text of 60 bytes is shown whole; one of 61 loses its last byte to the dots. The cut counts
  // bytes and may split a UTF-8 character.
  constexpr size_t shownBytes = 60;
  std::string shown(1, '"');
  return shown.append(text.substr(0, shownBytes)).append(text.size() > shownBytes ? "...\"" : "\"");
}

// The number of a count rule, or why it is none.
std::variant<size_t, std::string> runsOf(std::string_view word, std::string_view argument, size_t least) {
  // The digits test refuses "3 " and "2x", from_chars reports an overflow such as
  // 99999999999999999999999, and the range is checked last. Leading zeros pass: "00100000" is
  // 100000.
  size_t value = 0;
  const auto [end, error] = std::from_chars(argument.data(), argument.data() + argument.size(), value);
  const bool digits =
      !argument.empty() && std::all_of(argument.begin(), argument.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (!digits || error != std::errc() || end != argument.data() + argument.size() || value < least || value > MaxRuns)
    return std::string(word) + " takes a number of runs from " + std::to_string(least) + " to " +
           std::to_string(MaxRuns) + ", not " + quoted(argument);
  return value;
}

// Whether a notify URL has the form SCHEME://... that Apprise reads.
bool isUrl(std::string_view url) {
  const size_t colon = url.find("://");
  if (colon == 0 || colon == std::string_view::npos || colon + 3 == url.size()) return false;
  return std::all_of(url.begin(), url.begin() + static_cast<std::ptrdiff_t>(colon), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' ||
           c == '.';
  });
}

// What is wrong with a line as a whole, before its word is read.
std::optional<std::string> lineFault(std::string_view line) {
  // The first fault found is the one told, so a line gets one error at most. The size is without
  // the "\n": 4096 bytes pass, 4097 do not.
  if (line.size() > MaxRuleLineBytes) return "the line is longer than " + std::to_string(MaxRuleLineBytes) + " bytes";
  if (line.find('\0') != std::string_view::npos) return std::string("the line holds a NUL byte");
  if (line.ends_with('\r')) return std::string("the line ends in a carriage return (a file saved with CRLF line ends)");
  return std::nullopt;
}

}  // namespace

// Reads the rules file's lines into blocks, keeping every good line.
class Parser {
 public:
  // The parser writes into the file's private lists through this reference, so the file must
  // outlive it.
  explicit Parser(RuleFile& file) : file_(file) {}

  // Must be called for the lines in order, since a rule goes to the block open at that moment.
  // Each check that fails records one error and returns, with the blocks and lastWasPage_ as they
  // were.
  void line(size_t number, std::string_view text) {
    number_ = number;
    if (const auto fault = lineFault(text)) return error(*fault);
    text = skipBlanks(text);
    if (text.empty() || text.front() == '#') return;
    // With no blank after the word this is the size of the text, and the argument comes out empty.
    const auto wordEnd = static_cast<size_t>(std::find_if(text.begin(), text.end(), isBlank) - text.begin());
    const std::string_view name = text.substr(0, wordEnd);
    const std::string_view argument = skipBlanks(text.substr(wordEnd));
    const RuleWord* known = ruleWord(name);
    if (!known) return error("unknown word " + quoted(name));
    if (known->takesArgument && argument.empty()) return error(std::string(name) + " needs an argument");
    if (!known->takesArgument && !argument.empty())
      return error(std::string(name) + " takes no argument, not " + quoted(argument));
    rule(known->word, name, argument);
  }

 private:
  // There is a last block even before the first page line, because RuleFile starts with one.
  RuleFile::Block& block() { return file_.blocks_.back(); }
  PageRules& rules() { return block().rules; }

  void error(std::string what) { file_.errors_.push_back({number_, std::move(what)}); }

  // The cases that break share the reset of lastWasPage_ at the end; those that return leave it to
  // the method they call, which resets it only when the line was good.
  void rule(Word word, std::string_view name, std::string_view argument) {
    switch (word) {
      case Word::Page:
        return page(argument);
      case Word::Ignore:
      case Word::Within:
        return pattern(word, name, argument);
      case Word::IgnoreSpace:
        rules().ignoreSpace = true;
        break;
      case Word::OnlyAdded:
        rules().onlyAdded = true;
        break;
      case Word::ShowCode:
        rules().showCode = true;
        break;
      case Word::AlertAfter:
        return runs(name, argument, MinAlertAfter, rules().alertAfter, block().setsAlertAfter);
      case Word::RemindEvery:
        return runs(name, argument, MinRemindEvery, rules().remindEvery, block().setsRemindEvery);
      case Word::Notify:
        if (!isUrl(argument)) return error("notify takes an Apprise URL, SCHEME://..., not " + quoted(argument));
        rules().notify.emplace_back(argument);
        break;
    }
    lastWasPage_ = false;
  }

  void page(std::string_view name) {
    // A page line joins the block of the page line before it, even across comments and bad lines.
    // The flag starts false, so the first page line leaves the block for every page alone.
    if (!lastWasPage_) file_.blocks_.emplace_back();
    block().names.emplace_back(name);
    file_.pageLines_.push_back({number_, std::string(name)});
    lastWasPage_ = true;
  }

  void pattern(Word word, std::string_view name, std::string_view ere) {
    // The subtraction cannot wrap: compile refuses an expression that holds more than is left, so
    // the sum never passes MaxPatternBytes.
    auto compiled = Pattern::compile(ere, MaxPatternBytes - patternBytes_);
    if (auto* words = std::get_if<std::string>(&compiled))
      return error(std::string(name) + " " + quoted(ere) + " does not compile: " + *words);
    Pattern& p = std::get<Pattern>(compiled);
    patternBytes_ += p.heldBytes();
    // A later within in the same block replaces the earlier one, but the bytes of the replaced one
    // stay counted.
    if (word == Word::Ignore) rules().ignore.push_back(p);
    else rules().within = Within{p, number_};
    lastWasPage_ = false;
  }

  // The flag tells "alert-after 1" in a block from no such line, which the value alone cannot, 1
  // being the default. A refused argument changes neither, so an earlier good value stays.
  void runs(std::string_view name, std::string_view argument, size_t least, size_t& value, bool& set) {
    auto runs = runsOf(name, argument, least);
    if (auto* words = std::get_if<std::string>(&runs)) return error(std::move(*words));
    value = std::get<size_t>(runs);
    set = true;
    lastWasPage_ = false;
  }

  RuleFile& file_;
  size_t number_ = 0;
  bool lastWasPage_ = false;
  size_t patternBytes_ = 0;  // what the expressions compiled so far hold
};

RuleFile parseRules(std::string_view text) {
  RuleFile file;
  Parser parser(file);
  size_t number = 0;
  // Blank and comment lines are counted too, so that the numbers agree with an editor's.
  for (std::string_view line : records::splitLines(text))
    parser.line(++number, line.ends_with('\n') ? line.substr(0, line.size() - 1) : line);
  return file;
}

// Starts from a copy of the rules for every page and lays each block that names the page over it
// in file order, which is what makes the last set value win. An unknown name gets the first
// block's rules alone.
PageRules RuleFile::rulesFor(std::string_view name) const {
  PageRules rules = blocks_.front().rules;
  for (auto block = blocks_.begin() + 1; block != blocks_.end(); ++block) {
    // A block that lists the name twice is still applied once.
    if (std::find(block->names.begin(), block->names.end(), name) == block->names.end()) continue;
    const PageRules& more = block->rules;
    rules.ignore.insert(rules.ignore.end(), more.ignore.begin(), more.ignore.end());
    rules.notify.insert(rules.notify.end(), more.notify.begin(), more.notify.end());
    rules.ignoreSpace |= more.ignoreSpace;
    rules.onlyAdded |= more.onlyAdded;
    rules.showCode |= more.showCode;
    // The optional says by itself whether the block set it; the two numbers need their flags for
    // that.
    if (more.within) rules.within = more.within;
    if (block->setsAlertAfter) rules.alertAfter = more.alertAfter;
    if (block->setsRemindEvery) rules.remindEvery = more.remindEvery;
  }
  return rules;
}

std::variant<RuleFile, std::string> readRules() {
  std::string text;
  struct stat st;
  const int error = readWhole(std::string(workdir::RulesPath), text, st);
  // Only a missing file counts as no rules. Any other failure is passed on, so that an unreadable
  // file is not taken for an empty one.
  if (error == ENOENT) return RuleFile{};
  if (error != 0) return std::string(workdir::RulesName) + ": " + reasonOf(error);
  return parseRules(text);
}

}  // namespace pagewatch::rules
