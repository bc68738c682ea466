// SPDX-License-Identifier: MIT
#include "watch/runner.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace pagewatch {
namespace {

using namespace std::literals;
using testing_support::TempDir;
using testing_support::writeText;

// Sets PATH for one test and puts the old value back.
class PathScope {
 public:
  explicit PathScope(const char* value) {
    // The old value is copied before PATH changes, since setenv may invalidate the pointer that
    // getenv returned.
    if (const char* old = std::getenv("PATH")) saved_ = old;
    value ? ::setenv("PATH", value, 1) : ::unsetenv("PATH");
  }
  ~PathScope() { saved_ ? ::setenv("PATH", saved_->c_str(), 1) : ::unsetenv("PATH"); }

 private:
  // Empty when PATH was unset, which the destructor restores as unset rather than as an empty
  // value.
  std::optional<std::string> saved_;
};

void makeScript(const std::string& path, mode_t mode) {
  writeText(path, "#!/bin/sh\necho " + path + "\n");
  ::chmod(path.c_str(), mode);
}

TEST(FindProgram, FollowsThePathRules) {
  TempDir dir;
  const std::string a = dir / "a", b = dir / "b", c = dir / "c";
  for (const auto& d : {a, b, c}) ::mkdir(d.c_str(), 0755);
  makeScript(a + "/tool", 0644);         // no execute bit
  ::mkdir((b + "/tool").c_str(), 0755);  // a directory
  makeScript(c + "/tool", 0700);
  ::symlink((c + "/tool").c_str(), (b + "/linked").c_str());

  PathScope path((a + ":" + b + ":" + c).c_str());
  // The search passes over a's file and b's directory; in c the owner's execute bit alone is
  // enough.
  EXPECT_EQ(findProgram("tool"), c + "/tool");
  // The link is followed only to test its target: the result is the link's own path.
  EXPECT_EQ(findProgram("linked"), b + "/linked");
  EXPECT_EQ(findProgram("missing"), std::nullopt);
  // A name with a slash comes back unchecked, even though no such file exists.
  EXPECT_EQ(findProgram("./any/thing"), "./any/thing");
}

TEST(FindProgram, UnsetOrEmptyPathFindsNothingAndEmptyEntryIsTheWorkingDirectory) {
  {
    PathScope path(nullptr);
    EXPECT_EQ(findProgram("sh"), std::nullopt);
  }
  {
    PathScope path("");
    EXPECT_EQ(findProgram("sh"), std::nullopt);
  }
  TempDir dir;
  makeScript(dir / "here", 0755);
  char old[4096];
  ASSERT_NE(::getcwd(old, sizeof old), nullptr);
  ASSERT_EQ(::chdir(dir.path().c_str()), 0);
  {
    PathScope path("/nonexistent::/also-not");
    // The value splits into "/nonexistent", "" and "/also-not"; the empty entry yields the bare
    // name, not "/here".
    EXPECT_EQ(findProgram("here"), "here");
  }
  // The working directory belongs to the whole process, so it is put back before the directory is
  // removed and later tests run.
  ASSERT_EQ(::chdir(old), 0);
}

TEST(RunProgram, ReturnsStandardOutputByteForByte) {
  EXPECT_EQ(runCommandLine(""), "");
  EXPECT_EQ(runCommandLine("printf 'a\\0b'"), "a\0b"s);
  EXPECT_EQ(runCommandLine("printf partial; exit 3"), "partial");
  EXPECT_EQ(runCommandLine("printf before; kill -9 $$"), "before");
  EXPECT_EQ(runCommandLine("echo only-errors >&2"), "");
  EXPECT_EQ(runCommandLine("cat; echo done"), "done\n");  // standard input is at its end at once
  // No shell splits the arguments, so "two words" stays one; printf repeats its format for each.
  EXPECT_EQ(runProgram("printf", {"%s|", "-c", "two words"}), "-c|two words|");
  EXPECT_EQ(runProgram("no-such-program-here", {}), "");
}

TEST(RunProgram, PassesTheBareNameAsArgvZero) { EXPECT_EQ(runCommandLine("echo $0"), "bash\n"); }

TEST(RunProgram, KeepsACarriageReturnInTheCommandLine) {
  // The CR sits in a shell comment so that the command still runs.
  EXPECT_EQ(runCommandLine("printf %s \"${BASH_EXECUTION_STRING: -1}\" | od -An -tx1 #\r"), " 0d\n");
}

TEST(RunProgram, ArgumentsWithNulBytesCannotStart) {
  // Passed as a C string, this would be cut to "echo hi" and print "hi"; it is refused before
  // anything starts.
  EXPECT_EQ(runCommandLine("echo hi\0there"s), "");
  EXPECT_EQ(runProgram("echo\0x"s, {}), "");
}

TEST(RunProgram, ReturnsOutputOfAnySizeWholeAndInOrder) {
  // Sizes around the ends of the pieces the output is read into.
  TempDir dir;
  for (size_t size : {0u, 1u, 65535u, 65536u, 65537u, 196607u, 196608u, 196609u, 5000003u}) {
    std::string bytes(size, '\0');
    // i * 131 alone repeats every 256 bytes; adding i / 65536 makes neighbouring 64 KiB stretches
    // differ (they begin with 0, 1, 2), so a lost or swapped one shows.
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 131 + i / 65536);
    writeText(dir / "out", bytes);
    EXPECT_EQ(runProgram("cat", {dir / "out"}), bytes) << size;
  }
}

TEST(RunProgram, DrainsLargeOutputAndWaitsForBackgroundHolders) {
  // Far more than the pipe can hold, so the child could never exit if it were waited for before
  // its output was read.
  EXPECT_EQ(runCommandLine("head -c 50000000 /dev/zero").size(), 50000000u);
  // Bash exits after "early", but the subshell still holds the pipe, so end of file comes only
  // after "late".
  EXPECT_EQ(runCommandLine("(sleep 0.3; echo late) & echo early"), "early\nlate\n");
}

TEST(RunProgram, ChildSeesOnlyItsStandardStreams) {
  // A descriptor we inherited without close-on-exec must not reach the child.
  int leaked = ::open("/dev/null", O_RDONLY);
  // Below 3 it would be replaced by a standard stream and the test would show nothing.
  ASSERT_GE(leaked, 3);
  EXPECT_EQ(runCommandLine("ls /proc/self/fd"), "0\n1\n2\n3\n");  // 3 is ls's own listing
  ::close(leaked);
}

}  // namespace
}  // namespace pagewatch
