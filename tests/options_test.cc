// SPDX-License-Identifier: MIT
// The command line of every program end to end: --help, -h and --version
// alone answer and touch nothing; any other wrong argument is a usage error
// with exit status 2 that runs nothing; every message begins with the
// program's name.
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/sandbox.h"
#include "support/shell.h"

namespace {

using testing_support::RunOutcome;
using testing_support::Sandbox;
using testing_support::shellIn;

const std::vector<std::string> Programs = {PAGEWATCH_BINARY,         PAGEWATCH_CHANGES_BINARY, PAGEWATCH_CHECK_BINARY,
                                           PAGEWATCH_HISTORY_BINARY, PAGEWATCH_FETCH_SCRIPT,   PAGEWATCH_NOTIFY_SCRIPT,
                                           PAGEWATCH_IMPORT_SCRIPT};

std::string nameOf(const std::string& program) { return program.substr(program.rfind('/') + 1); }

// program run in the sandbox with args, a shell's words as they are.
RunOutcome run(const Sandbox& sandbox, const std::string& program, const std::string& args,
               const std::string& input = "") {
  return shellIn(sandbox.path(""), "'" + program + "' " + args, input);
}

std::string tryHelp(const std::string& name) { return "Try '" + name + " --help' for more information.\n"; }

TEST(Options, HelpAndVersionAloneAnswerAndTouchNothing) {
  for (const std::string& program : Programs) {
    const std::string name = nameOf(program);
    for (const char* option : {"--help", "-h", "--version"}) {
      Sandbox sandbox(false);
      const RunOutcome outcome = run(sandbox, program, option);
      EXPECT_EQ(outcome.status, 0) << name << " " << option;
      EXPECT_EQ(outcome.err, "") << name << " " << option;
      if (option == std::string("--version")) {
        EXPECT_EQ(outcome.out, name + " " PAGEWATCH_VERSION "\n");
      } else {
        EXPECT_TRUE(outcome.out.starts_with("usage: " + name + " ") ||
                    outcome.out.starts_with("usage: " + name + "\n") ||
                    outcome.out.starts_with("usage: pagewatch | " + name + " ") ||
                    outcome.out.starts_with("usage: pagewatch | pagewatch-changes --json | " + name + "\n"))
            << outcome.out;
        EXPECT_NE(outcome.out.find("--version"), std::string::npos) << name;
      }
      EXPECT_TRUE(tree(sandbox).empty()) << name << " " << option;
    }
  }
}

// A watch list whose command leaves a mark and a snapshot to replace: a
// usage error of any program leaves both as they are.
TEST(Options, AWrongArgumentIsAUsageErrorThatRunsNothing) {
  const std::string Pagewatch = Programs[0], Changes = Programs[1], Check = Programs[2], History = Programs[3],
                    Fetch = Programs[4], Notify = Programs[5], Import = Programs[6];
  const struct {
    std::string program, args, what;
  } cases[] = {
      {Pagewatch, "--dry-run", "unrecognized option '--dry-run'"},
      {Pagewatch, "extra", "unexpected argument 'extra'"},
      {Pagewatch, "--", "unexpected argument '--'"},
      {Pagewatch, "-h -h", "--help must be the only argument"},
      {Pagewatch, "--version=1", "option '--version' doesn't allow an argument"},
      {Pagewatch, "-hx", "unrecognized option '-x'"},
      {Changes, "--bogus", "unrecognized option '--bogus'"},
      {Changes, "stray", "unexpected argument 'stray'"},
      {Changes, "--json --help", "--help must be the only argument"},
      {Changes, "--max-lines", "option '--max-lines' requires an argument"},
      {Check, "--bogus", "unrecognized option '--bogus'"},
      {Check, "stray", "unexpected argument 'stray'"},
      {Check, "--help x", "unexpected argument 'x'"},
      {Check, "--try", "option '--try' requires an argument"},
      {Check, "--try a b", "unexpected argument 'b'"},
      {History, "--bogus", "unrecognized option '--bogus'"},
      {History, "--help here", "--help must be the only argument"},
      {History, "--out", "option '--out' requires an argument"},
      {Fetch, "--bogus list dir", "unrecognized option '--bogus'"},
      {Fetch, "list dir stray", "want the two arguments LIST and DIR, found 3"},
      {Fetch, "--version list dir", "--version must be the only argument"},
      {Notify, "--bogus", "unrecognized option '--bogus'"},
      {Notify, "stray", "unexpected argument 'stray'"},
      {Notify, "-h -h", "--help must be the only argument"},
      {Import, "", "want the one argument URLS.YAML, found 0"},
      {Import, "urls.yaml more.yaml", "want the one argument URLS.YAML, found 2"},
      {Import, "--bogus urls.yaml", "unrecognized option '--bogus'"},
      {Import, "urls.yaml --version", "--version must be the only argument"},
  };
  for (const auto& c : cases) {
    Sandbox sandbox;
    sandbox.watch("p\necho run >>ran; echo page\n");
    sandbox.write("results/p", "stored");
    sandbox.write("list", "p http://127.0.0.1:9/\n");
    const auto before = tree(sandbox);
    const std::string name = nameOf(c.program);
    const RunOutcome outcome = run(sandbox, c.program, c.args, "./results/p: 0\n\n");
    EXPECT_EQ(outcome.status, 2) << name << " " << c.args;
    EXPECT_EQ(outcome.out, "") << name << " " << c.args;
    EXPECT_EQ(outcome.err, name + ": " + c.what + "\n" + tryHelp(name)) << name << " " << c.args;
    EXPECT_TRUE(tree(sandbox) == before) << name << " " << c.args << " touched a file";
  }
}

// The mend of pagewatch's arguments: once ignored, so that "pagewatch
// --dry-run" ran a whole cycle and took the pending change into the stored
// snapshot; the next plain run must still find it.
TEST(Options, AWrongArgumentLeavesThePendingChangeToTheNextRun) {
  Sandbox sandbox;
  sandbox.watch("p\ncat page\n");
  sandbox.write("page", "<p>one</p>");
  ASSERT_EQ(sandbox.run().status, 0);
  sandbox.write("page", "<p>two</p>");
  for (const std::string args : {"--dry-run", "extra"}) {
    const RunOutcome wrong = run(sandbox, Programs[0], args);
    EXPECT_EQ(wrong.status, 2) << args;
    EXPECT_EQ(wrong.out, "") << args;
    EXPECT_TRUE(wrong.err.starts_with("pagewatch: ") && wrong.err.ends_with(tryHelp("pagewatch"))) << wrong.err;
  }
  const RunOutcome next = run(sandbox, Programs[0], "| '" + Programs[1] + "'");
  EXPECT_EQ(next.status, 0) << next.err;
  EXPECT_NE(next.out.find("-  one\n+  two\n"), std::string::npos) << next.out;
}

// One failure of each companion, its message prefixed line by line in the
// one place each writes to standard error; pagewatch's own (a page too large
// for memory) is in fault_test.
TEST(Messages, EachBeginsWithTheProgramsName) {
  const struct {
    size_t program;
    std::string args, input, err;
    int status;
  } cases[] = {
      {1, "", "./results/gone: 5\n\n",
       "pagewatch-changes: ./results/gone: cannot read ./diff/gone_diff: No such file or directory\n", 1},
      {1, "", "no report\n", "pagewatch-changes: not a report line: no report\n", 1},
      {2, "--try news", "", "pagewatch-check: no entry named news in curlfile.txt\n", 1},
      {3, "--out site", "", "pagewatch-history: cannot read ./curlfile.txt: No such file or directory\n", 1},
      {4, "missing.txt fetched", "", "pagewatch-fetch: missing.txt: cannot read the list\n", 2},
      {6, "missing.yaml", "", "pagewatch-import-urlwatch: missing.yaml: cannot read it: No such file or directory\n",
       1},
  };
  for (const auto& c : cases) {
    Sandbox sandbox;
    if (c.program == 2) sandbox.watch("p\ntrue\n");
    const RunOutcome outcome = run(sandbox, Programs[c.program], c.args, c.input);
    EXPECT_EQ(outcome.err, c.err) << c.args;
    EXPECT_EQ(outcome.status, c.status) << c.err;
  }
}

}  // namespace
