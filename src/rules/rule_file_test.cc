// SPDX-License-Identifier: MIT
#include "rules/rule_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace pagewatch::rules {
namespace {

// Checks how the text of a rules file becomes the rules of each page, then how one expression
// matches bytes, and last how the file is read from disk. The parsing tests take one path:
// parseRules on a text built in place, then rulesFor with a name, and its fields against expected
// values. Errors are compared as whole messages, so their line numbers are checked with their
// words. Expressions are compared by their source text, since Pattern has no equality. Only the
// fixture at the end touches the disk, in a temporary working directory, because readRules takes
// no path.
std::vector<std::string> eres(const std::vector<Pattern>& patterns) {
  std::vector<std::string> out;
  for (const Pattern& p : patterns) out.push_back(p.ere());
  return out;
}

std::vector<std::string> messages(const RuleFile& file) {
  std::vector<std::string> out;
  for (const RuleError& e : file.errors()) out.push_back(e.message());
  return out;
}

// The line numbers matter to the tests: comments and the blank line count, which puts the page
// lines at 5, 6 and 9 and the within rule at 11.
constexpr std::string_view Example =
    "# before any 'page' line: rules for every page\n"
    "ignore-space\n"
    "ignore   nonce=\"[^\"]*\"\n"
    "\n"
    "page news\n"
    "page blog\n"
    "ignore   ^Updated .* at [0-9:]+ [ap]m$\n"
    "only-added\n"
    "page shop\n"
    "  # an indented comment, and rules indented under their page\n"
    "  within   <div id=\"price\"\n"
    "alert-after 3\n"
    "remind-every 24\n"
    "notify   mailto://ops@example.org\n"
    "notify\tjson://localhost:8080/hook\n"
    "show-code\n";

TEST(RuleFile, EachPageGetsTheRulesBeforeThePageLinesAndThoseOfItsBlock) {
  const RuleFile file = parseRules(Example);
  EXPECT_TRUE(file.errors().empty()) << testing::PrintToString(messages(file));

  // An empty within stands for no within rule; the other fields are compared as they are.
  struct Case {
    std::string name;
    std::vector<std::string> ignore;
    bool onlyAdded;
    std::string within;
    size_t alertAfter, remindEvery;
    bool showCode;
    std::vector<std::string> notify;
  };
  const std::string nonce = "nonce=\"[^\"]*\"";
  const std::vector<Case> cases = {
      {"news", {nonce, "^Updated .* at [0-9:]+ [ap]m$"}, true, "", 1, 0, false, {}},
      {"blog", {nonce, "^Updated .* at [0-9:]+ [ap]m$"}, true, "", 1, 0, false, {}},
      {"shop",
       {nonce},
       false,
       "<div id=\"price\"",
       3,
       24,
       true,
       {"mailto://ops@example.org", "json://localhost:8080/hook"}},
      // Names match byte for byte: no trimming, no case folding.
      {"Shop", {nonce}, false, "", 1, 0, false, {}},
      {"other", {nonce}, false, "", 1, 0, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PageRules rules = file.rulesFor(c.name);
    // Set before the first page line, so it holds for all five names, those no page line mentions
    // included. It is also why hasLineRules is true for each of them below.
    EXPECT_TRUE(rules.ignoreSpace);
    EXPECT_EQ(eres(rules.ignore), c.ignore);
    EXPECT_EQ(rules.onlyAdded, c.onlyAdded);
    EXPECT_EQ(rules.within ? rules.within->pattern.ere() : "", c.within);
    EXPECT_EQ(rules.alertAfter, c.alertAfter);
    EXPECT_EQ(rules.remindEvery, c.remindEvery);
    EXPECT_EQ(rules.showCode, c.showCode);
    EXPECT_EQ(rules.notify, c.notify);
    EXPECT_TRUE(rules.hasLineRules());
  }
  EXPECT_EQ(file.rulesFor("shop").within->line, 11U);
}

// The line put in front moves each page line of Example down by one, from 5, 6 and 9 to 6, 7 and
// 10. It also shows that a rule before the first page line adds no entry.
TEST(RuleFile, PageLinesAreListedForTheCheck) {
  const RuleFile file = parseRules(std::string("within <main\n") + std::string(Example));
  std::vector<std::pair<size_t, std::string>> pages;
  for (const PageLine& p : file.pageLines()) pages.emplace_back(p.line, p.name);
  EXPECT_EQ(pages, (std::vector<std::pair<size_t, std::string>>{{6, "news"}, {7, "blog"}, {10, "shop"}}));
}

TEST(RuleFile, WithoutRulesEveryChangeIsToldAsItIs) {
  // The last text opens a block for the page but puts no rule in it, which must leave the defaults
  // as they are.
  for (const std::string_view text : {"", "\n\n# nothing but comments\n   \n\t\n", "page news\n"}) {
    const PageRules rules = parseRules(text).rulesFor("news");
    EXPECT_FALSE(rules.hasLineRules()) << text;
    EXPECT_EQ(rules.alertAfter, 1U);
    EXPECT_EQ(rules.remindEvery, 0U);
    EXPECT_FALSE(rules.showCode);
    EXPECT_TRUE(rules.notify.empty());
  }
  // The rules that change the lines told, each alone.
  for (const std::string_view text : {"ignore x\n", "ignore-space\n", "within x\n", "only-added\n"})
    EXPECT_TRUE(parseRules(text).rulesFor("news").hasLineRules()) << text;
  // These rules say when, where or how a change is told, not which of its lines, so they must
  // leave hasLineRules false.
  for (const std::string_view text : {"alert-after 2\n", "remind-every 2\n", "show-code\n", "notify a://b\n"})
    EXPECT_FALSE(parseRules(text).rulesFor("news").hasLineRules()) << text;
}

// For "a" the alert goes from 5 to 2 in its first block and to 4 in its second, while "<main"
// stays, as the second sets no within. For "b" the 0 must win over 7 although 0 is also the
// default, which only works through the block's flag. "c" is in no block and keeps the values set
// before.
TEST(RuleFile, NumbersInABlockWinOverThoseBeforeAndTheLastSetWins) {
  const RuleFile file = parseRules(
      "alert-after 5\nremind-every 7\nwithin <body\n"
      "page a\nalert-after 2\nwithin <main\n"
      "page b\nremind-every 0\n"
      "page a\nalert-after 4\n");
  struct Case {
    std::string name;
    size_t alertAfter, remindEvery;
    std::string within;
  };
  for (const Case& c : std::vector<Case>{{"a", 4, 7, "<main"}, {"b", 5, 0, "<body"}, {"c", 5, 7, "<body"}}) {
    const PageRules rules = file.rulesFor(c.name);
    EXPECT_EQ(rules.alertAfter, c.alertAfter) << c.name;
    EXPECT_EQ(rules.remindEvery, c.remindEvery) << c.name;
    EXPECT_EQ(rules.within->pattern.ere(), c.within) << c.name;
  }
}

// The blanks between a word and its argument are dropped, those inside and at the end are kept:
// the first name is "my page \t", with its space and tab.
TEST(RuleFile, APageNameAndAnExpressionAreTheRestOfTheLineAsBytes) {
  const RuleFile file = parseRules("page  my page \t\nignore \t a  b \nnotify x://y z\npage caf\xc3\xa9\n");
  ASSERT_TRUE(file.errors().empty()) << testing::PrintToString(messages(file));
  EXPECT_EQ(file.pageLines()[0].name, "my page \t");
  EXPECT_EQ(eres(file.rulesFor("my page \t").ignore), std::vector<std::string>{"a  b "});
  EXPECT_EQ(file.rulesFor("my page \t").notify, std::vector<std::string>{"x://y z"});
  EXPECT_EQ(file.pageLines()[1].name, "caf\xc3\xa9");
  // The same name without its trailing blanks is another page, so the notify rule of the block
  // must not reach it.
  EXPECT_FALSE(file.rulesFor("my page").notify.size());
}

TEST(RuleFile, EveryMistakeIsNamedWithItsLineAndTheGoodLinesAreKept) {
  // The word and its space add 7 bytes, so the line has 4103, over the limit of 4096.
  const std::string longLine = "ignore " + std::string(MaxRuleLineBytes, 'x');
  struct Case {
    std::string line;
    std::string what;
  };
  // Where an expression does not compile, the text after the colon is regerror's own, as glibc
  // words it, so these two cases depend on the C library.
  const std::vector<Case> cases = {
      {"ignroe x", "unknown word \"ignroe\""},
      {"Page news", "unknown word \"Page\""},
      {"page", "page needs an argument"},
      {"ignore   ", "ignore needs an argument"},
      {"within", "within needs an argument"},
      {"notify", "notify needs an argument"},
      {"alert-after", "alert-after needs an argument"},
      {"ignore-space yes", "ignore-space takes no argument, not \"yes\""},
      {"only-added\tnow", "only-added takes no argument, not \"now\""},
      {"show-code  1", "show-code takes no argument, not \"1\""},
      {"ignore a(b", "ignore \"a(b\" does not compile: Unmatched ( or \\("},
      {"within [x", "within \"[x\" does not compile: Unmatched [, [^, [:, [., or [="},
      {"alert-after 0", "alert-after takes a number of runs from 1 to 100000, not \"0\""},
      {"alert-after 100001", "alert-after takes a number of runs from 1 to 100000, not \"100001\""},
      {"alert-after 99999999999999999999999",
       "alert-after takes a number of runs from 1 to 100000, not "
       "\"99999999999999999999999\""},
      {"alert-after -1", "alert-after takes a number of runs from 1 to 100000, not \"-1\""},
      {"alert-after 3 ", "alert-after takes a number of runs from 1 to 100000, not \"3 \""},
      {"remind-every 2x", "remind-every takes a number of runs from 0 to 100000, not \"2x\""},
      {"remind-every +2", "remind-every takes a number of runs from 0 to 100000, not \"+2\""},
      {"notify ops@example.org", "notify takes an Apprise URL, SCHEME://..., not \"ops@example.org\""},
      {"notify ://x", "notify takes an Apprise URL, SCHEME://..., not \"://x\""},
      {"notify mailto://", "notify takes an Apprise URL, SCHEME://..., not \"mailto://\""},
      {"ignore-space\r", "the line ends in a carriage return (a file saved with CRLF line ends)"},
      {std::string("ignore a\0b", 10), "the line holds a NUL byte"},
      {longLine, "the line is longer than 4096 bytes"},
  };
  for (const Case& c : cases) {
    // Cut because one of the lines is thousands of bytes long.
    SCOPED_TRACE(c.line.substr(0, 40));
    // Each mistake between good lines, which stay.
    const RuleFile file = parseRules("ignore good\n# comment\n" + c.line + "\nalert-after 2\n");
    EXPECT_EQ(messages(file), std::vector<std::string>{"pagewatch.rules:3: " + c.what});
    const PageRules rules = file.rulesFor("any");
    EXPECT_EQ(eres(rules.ignore), std::vector<std::string>{"good"});
    // When the mistake is itself an alert-after line, this also shows that the refused number left
    // nothing behind.
    EXPECT_EQ(rules.alertAfter, 2U);
  }
  // The numbers at the ends of their ranges are good.
  const RuleFile ends = parseRules("alert-after 1\nalert-after 100000\nremind-every 0\nremind-every 00100000\n");
  EXPECT_TRUE(ends.errors().empty()) << testing::PrintToString(messages(ends));
  EXPECT_EQ(ends.rulesFor("x").remindEvery, 100000U);
}

TEST(RuleFile, CostlyExpressionsAreKeptOnlyUpToTheFilesMemory) {
  // Each takes about 10 MB compiled: six fit, the seventh and eighth do not,
  // and cheap ones still do.
  std::string text;
  for (int i = 0; i < 8; ++i) text += "ignore x{0,1000}\n";
  text += "ignore cheap\n";
  const RuleFile file = parseRules(text);
  const std::string what =
      ": ignore \"x{0,1000}\" does not compile: with it the file's expressions would hold over 64 MB compiled";
  EXPECT_EQ(messages(file), (std::vector<std::string>{"pagewatch.rules:7" + what, "pagewatch.rules:8" + what}));
  // Six costly ones and the cheap one. A refused expression adds nothing to the sum, which is why
  // the ninth line still fits.
  EXPECT_EQ(file.rulesFor("any").ignore.size(), 7U);
}

// The bad line must not end the run of page lines. If it did, "page b" would open a block of its
// own and "a" would miss only-added.
TEST(RuleFile, ABadLineBetweenPageLinesLeavesThemOneBlock) {
  const RuleFile file = parseRules("page a\nbogus\npage b\nonly-added\n");
  EXPECT_EQ(messages(file), std::vector<std::string>{"pagewatch.rules:2: unknown word \"bogus\""});
  EXPECT_TRUE(file.rulesFor("a").onlyAdded);
  EXPECT_TRUE(file.rulesFor("b").onlyAdded);
}

TEST(Pattern, MatchesBytesAsGrepE) {
  struct Case {
    std::string ere, text;
    bool matches;
  };
  const std::vector<Case> cases = {
      {"^Updated .* at [0-9:]+ [ap]m$", "Updated today at 10:42 am", true},
      {"^Updated .* at [0-9:]+ [ap]m$", "Last Updated today at 10:42 am", false},
      {"nonce=\"[^\"]*\"", "<script nonce=\"a1b2\">", true},
      {"a|b", "xbx", true},
      // One byte is one character, whatever the locale: "." is a byte.
      {"^caf.$", "caf\xc3\xa9", false},
      {"^caf..$", "caf\xc3\xa9", true},
      {"\xff", "a\xff", true},
      // Text after a NUL byte is matched too.
      {"b$", std::string("a\0b", 3), true},
  };
  // The expressions are compiled and matched in the C locale, even in a
  // program that took a UTF-8 one.
  const bool utf8 = std::setlocale(LC_ALL, "C.UTF-8") != nullptr;
  // The cases run whether or not the system has that locale; utf8 is only printed with a failure,
  // to tell which of the two it was.
  for (const Case& c : cases) {
    auto compiled = Pattern::compile(c.ere);
    // Stops the test here if the pattern was refused, since std::get would throw on the wrong
    // alternative.
    ASSERT_TRUE(std::holds_alternative<Pattern>(compiled)) << c.ere;
    EXPECT_EQ(std::get<Pattern>(compiled).matches(c.text), c.matches) << c.ere << " on " << c.text << ", " << utf8;
  }
  // The locale belongs to the whole process, so it is put back to the one a C program starts in,
  // for the tests that run after this one.
  std::setlocale(LC_ALL, "C");
}

// Gives each test an empty directory as its working directory, where the relative name
// "pagewatch.rules" can be made and removed. The working directory is shared by all threads, so
// nothing may run beside such a test that relies on it.
class RulesFileTest : public testing::Test {
 protected:
  void SetUp() override {
    // The old directory must be read before the chdir, as TearDown has no other way to find it.
    ASSERT_NE(::getcwd(home_, sizeof home_), nullptr);
    ASSERT_EQ(::chdir(dir_.path().c_str()), 0);
  }
  // Runs before dir_ is destroyed, so the process has left the temporary directory by then.
  void TearDown() override { ASSERT_EQ(::chdir(home_), 0); }

  testing_support::TempDir dir_;
  char home_[4096] = {};
};

// Four states of one name in turn: missing, a regular file, a FIFO, a directory. Each is unlinked
// before the next is made, since mkfifo and mkdir fail on a name that exists.
TEST_F(RulesFileTest, AMissingFileIsNoRulesAndOneThatCannotBeReadAnError) {
  auto missing = readRules();
  ASSERT_TRUE(std::holds_alternative<RuleFile>(missing));
  EXPECT_FALSE(std::get<RuleFile>(missing).rulesFor("x").hasLineRules());

  testing_support::writeText("pagewatch.rules", "only-added\nbogus\n");
  auto read = readRules();
  ASSERT_TRUE(std::holds_alternative<RuleFile>(read));
  EXPECT_TRUE(std::get<RuleFile>(read).rulesFor("x").onlyAdded);
  // A bad line is not a failure to read: the result is still a RuleFile, with its good rule kept
  // and the mistake in errors().
  EXPECT_EQ(std::get<RuleFile>(read).errors().size(), 1U);

  ASSERT_EQ(::unlink("pagewatch.rules"), 0);
  ASSERT_EQ(::mkfifo("pagewatch.rules", 0600), 0);  // never opened: nothing waits
  // The FIFO has no writer, so a plain open for reading would block here and the test would hang
  // instead of failing.
  auto fifo = readRules();
  ASSERT_TRUE(std::holds_alternative<std::string>(fifo));
  EXPECT_EQ(std::get<std::string>(fifo), "pagewatch.rules: not a regular file");

  ASSERT_EQ(::unlink("pagewatch.rules"), 0);
  ASSERT_EQ(::mkdir("pagewatch.rules", 0700), 0);
  // The directory gets other words than the FIFO, so the reason for each is checked and not just
  // that there was an error.
  auto directory = readRules();
  ASSERT_TRUE(std::holds_alternative<std::string>(directory));
  EXPECT_EQ(std::get<std::string>(directory), "pagewatch.rules: Is a directory");
}

}  // namespace
}  // namespace pagewatch::rules
