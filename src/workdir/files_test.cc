// SPDX-License-Identifier: MIT
#include "workdir/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <new>
#include <vector>

#include <gtest/gtest.h>

#include <cerrno>
#include <thread>

#include "support/other_user.h"
#include "support/temp_dir.h"

namespace pagewatch {
namespace {

using namespace std::literals;
using testing_support::readText;
using testing_support::TempDir;
using testing_support::writeText;

// Through a pipe, whose writes and reads are short: a megabyte that no
// single call takes whole, read back into a buffer larger than it.
TEST(WriteAllReadAll, MoveEveryByteThroughShortCallsAndSayWhatFailed) {
  int pipeEnds[2];
  ASSERT_EQ(::pipe(pipeEnds), 0);
  std::string sent(1 << 20, '\0');
  // The pattern repeats every 251 bytes, which divides no power of two, so a block lost or read
  // twice shifts what follows and shows: 65536 % 251 is 25, not 0.
  for (size_t i = 0; i < sent.size(); ++i) sent[i] = static_cast<char>(i * 7 % 251);
  // Ten bytes more than are sent, so that readAll must stop at the end of input and not at a full
  // buffer.
  std::string received(sent.size() + 10, 'x');
  ReadAllResult got{};
  // The reader needs its own thread: a megabyte is more than a pipe holds by default, so writing
  // it all before reading would block for good. Until the join, got and received belong to this
  // thread.
  std::thread reader([&] {
    got = readAll(pipeEnds[0], received);
    ::close(pipeEnds[0]);
  });
  // The write end must be closed before the join: readAll has room left and would otherwise wait
  // for more, and the join with it.
  EXPECT_TRUE(writeAll(pipeEnds[1], sent));
  ::close(pipeEnds[1]);
  reader.join();
  EXPECT_EQ(got.error, 0);
  ASSERT_EQ(got.count, sent.size());
  EXPECT_EQ(received.substr(0, got.count), sent);

  char room[4];
  // readAll hands the error back in its result, whereas writeAll leaves it in errno, which
  // therefore has to be looked at before another call can change it.
  EXPECT_EQ(readAll(-1, room).error, EBADF);
  EXPECT_FALSE(writeAll(-1, "x"));
  EXPECT_EQ(errno, EBADF);
  EXPECT_TRUE(writeAll(-1, ""));  // nothing to write, nothing fails
}

TEST(CreateFileFrom, CreatesWith0664LessUmaskFromThePiecesWritten) {
  TempDir dir;
  const std::string path = dir / "page_new";
  writeText(path, "a longer old text");
  // The umask belongs to the whole process, so it is put back before the checks that may leave the
  // test early. With 022, 0664 becomes 0644.
  mode_t old = ::umask(022);
  EXPECT_TRUE(createFileFrom(path, [](FileWriter& file) {
    file.write("ab");
    file.write("");
    // The sv literal carries its length, so the NUL is written as a second byte; a plain C string
    // would end before it.
    file.write("c\0"sv);
  }));
  ::umask(old);
  struct stat status;
  ASSERT_EQ(::stat(path.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0644u);
  EXPECT_EQ(readText(path), "abc\0"s);
  bool filled = false;
  // The open fails with ENOENT, which is not the EEXIST that earns a second try, so createFileFrom
  // returns before it would call the filler.
  EXPECT_FALSE(createFileFrom(dir / "missing/page_new", [&filled](FileWriter&) { filled = true; }));
  EXPECT_FALSE(filled);
}

TEST(FileWriter, AfterAFailedWriteDropsTheRestAndSaysSo) {
  // /dev/full opens like a file but fails every write that has bytes with ENOSPC. FileWriter does
  // not own the descriptor, so the test closes it.
  const int fd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  FileWriter file(fd);
  file.write("");  // nothing to write, nothing fails
  EXPECT_FALSE(file.failed());
  file.write("x");
  EXPECT_TRUE(file.failed());
  // Once failed_ is set, write no longer assigns it, so a later success could not hide the first
  // failure.
  file.write("y");
  EXPECT_TRUE(file.failed());
  ::close(fd);
}

// A replacement lands whole or not at all: a temporary file that cannot be
// made (its directory is missing) leaves the old file and no temporary.
TEST(ReplaceFile, PutsTheNewBytesWholeOrLeavesTheOldFile) {
  TempDir dir;
  const std::string path = dir / "index.html", temp = dir / ".index.html.tmp";
  writeText(path, "old");
  EXPECT_TRUE(replaceFile(path, temp, "new"));
  EXPECT_EQ(readText(path), "new");
  EXPECT_FALSE(pathExists(temp));
  // createFileFrom fails, so the rename is never reached. The errno checked next is the one
  // replaceFile saved around its removal of temp, whose own failing unlink could have changed it.
  EXPECT_FALSE(replaceFile(path, dir / "missing/tmp", "newer"));
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(readText(path), "new");
}

TEST(CreateFileFrom, ReplacesWhateverStandsThereAndFollowsNoLink) {
  TempDir dir;
  const std::string outside = dir / "outside", path = dir / "page_new";
  writeText(outside, "kept");
  // Each entry puts something different at path, and the loop unlinks the result afterwards, so
  // that the next one, symlink and mkfifo above all, finds the name free. The file of mode 0600
  // shows that the mode comes from the creation and not from what stood there.
  const std::vector<std::function<void()>> plant = {
      [] {},
      [&] {
        writeText(path, "a longer old text");
        ::chmod(path.c_str(), 0600);
      },
      [&] { ASSERT_EQ(::symlink(outside.c_str(), path.c_str()), 0); },
      [&] { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); },  // an open would block
  };
  const mode_t old = ::umask(022);
  for (size_t i = 0; i < plant.size(); ++i) {
    plant[i]();
    EXPECT_TRUE(createFileFrom(path, [](FileWriter& file) { file.write("new"); })) << i;
    struct stat status;
    // lstat, since stat would follow a link left in place and report the file outside as regular.
    ASSERT_EQ(::lstat(path.c_str(), &status), 0) << i;
    EXPECT_TRUE(S_ISREG(status.st_mode)) << i;
    EXPECT_EQ(status.st_mode & 0777, 0644u) << i;
    EXPECT_EQ(readText(path), "new") << i;
    ::unlink(path.c_str());
  }
  ::umask(old);
  EXPECT_EQ(readText(outside), "kept");
  EXPECT_FALSE(createFileFrom(dir / "missing/page_new", [](FileWriter&) {}));
  // A filler that throws leaves no descriptor open: the lowest free one stays free.
  const auto lowestFree = [] {
    // open returns the lowest free descriptor number, so the same number before and after the
    // throw means that fillAndClose closed its file.
    const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ::close(fd);
    return fd;
  };
  const int before = lowestFree();
  EXPECT_THROW((void)createFileFrom(path, [](FileWriter&) { throw std::bad_alloc(); }), std::bad_alloc);
  EXPECT_EQ(lowestFree(), before);
}

// The order of the cases matters, as one buffer serves them all: it grows for "big", is reused for
// shorter files, whose views must not show the older bytes behind them, and grows again for
// "bigger". An empty file gives a view of no bytes, which is not nullopt.
TEST(FileBuffer, ReadsARegularFileUpToTheLargestWholeAndNothingElseWhateverItReadBefore) {
  TempDir dir;
  std::string bytes(300000, 'x');
  bytes[1] = '\0';
  bytes.back() = '\n';
  writeText(dir / "big", bytes);
  writeText(dir / "bigger", bytes + bytes);
  writeText(dir / "too big", bytes + bytes + "x");
  writeText(dir / "small", "small");
  writeText(dir / "empty", "");
  struct {
    std::string path;
    std::optional<std::string> bytes;
  } cases[] = {
      {dir / "small", "small"},
      {dir / "big", bytes},
      {dir / "empty", ""},
      {dir.path().string(), std::nullopt},
      {"/dev/null", std::nullopt},
      {dir / "small", "small"},
      {dir / "bigger", bytes + bytes},
      {dir / "too big", std::nullopt},
      {dir / "big", bytes},
  };
  FileBuffer room;  // one for all, in turn
  for (const auto& c : cases) {
    ReadHandle file(c.path);
    // The plain constructor opens a directory or a device too, so the refusal tested below is that
    // of readRegularFile and not of the open.
    ASSERT_GE(file.fd(), 0) << c.path;
    ::lseek(file.fd(), 5, SEEK_SET);  // read from the start whatever the position
    // The limit is 600000 bytes: "bigger" is exactly that and is read, "too big" is 600001 and is
    // refused by its size before any read.
    const std::optional<std::string_view> read = room.readRegularFile(file.fd(), 2 * bytes.size());
    ASSERT_EQ(read.has_value(), c.bytes.has_value()) << c.path;
    if (read) {
      EXPECT_EQ(*read, *c.bytes) << c.path;
    }
  }
}

// A false result means that no failure is reported, not that the text was written: the last case
// has no directory for the log, and "lost" is dropped without an error.
TEST(AppendFile, AppendsOrCreatesOnlyAMissingFile) {
  TempDir dir;
  const std::string log = dir / "news_diff";
  EXPECT_FALSE(appendFile(log, "one\n"));
  EXPECT_FALSE(appendFile(log, ""));
  EXPECT_FALSE(appendFile(log, "two\n"));
  EXPECT_EQ(readText(log), "one\ntwo\n");
  EXPECT_FALSE(appendFile(dir / "no-dir/x_diff", "lost"));
}

TEST(AppendFile, NeverTruncatesWhenOpeningFailsForAnotherReason) {
  // Root opens a read-only file anyway, so root tries it as another user,
  // who owns the directory and so could replace the file.
  const bool asRoot = ::geteuid() == 0;
  const auto user = testing_support::otherUser();
  if (asRoot && !user) GTEST_SKIP() << "root opens a read-only file anyway, and there is no other user";
  TempDir dir;
  const std::string log = dir / "news_diff";
  writeText(log, "history\n");
  ::chmod(log.c_str(), 0444);
  if (asRoot) {
    // The directory is handed over while the process is still root, as the other user could not do
    // it.
    ASSERT_EQ(::chown(dir.path().c_str(), user->first, user->second), 0);
    // Only the effective user changes, so the process can become root again. That happens before
    // any check of the result, lest a failed one leave later tests running as the other user.
    ASSERT_EQ(::seteuid(user->first), 0);
  }
  const std::optional<WriteError> failure = appendFile(log, "new\n");
  if (asRoot) {
    ASSERT_EQ(::seteuid(0), 0);
  }
  ASSERT_TRUE(failure);
  // EACCES is not among the errors that appendFile takes for a missing place, so it is returned,
  // with "open" as the operation.
  EXPECT_EQ(failure->message(), "open " + log + ": Permission denied");
  EXPECT_EQ(readText(log), "history\n");
}

TEST(AppendFile, KeepsTheLogWhenTheDirectoryCannotBeWritten) {
  // A change log that is a directory fails to open with EISDIR: the old
  // fallback would have tried to truncate it; nothing may be written.
  TempDir dir;
  const std::string log = dir / "news_diff";
  ASSERT_EQ(::mkdir(log.c_str(), 0755), 0);
  EXPECT_FALSE(appendFile(log, "new\n"));
  // This would fail too if a file had taken the directory's place: a path below a file gives
  // ENOTDIR, which counts as present.
  EXPECT_FALSE(pathExists(log + "/x"));
}

TEST(AppendFile, ReturnsTheFailedWriteOfAnOpenedFile) {
  TempDir dir;
  const std::string log = dir / "news_diff";
  // appendFile follows the link, so the open succeeds and the write is what fails; the message
  // names the log's path, not the link's target.
  ASSERT_EQ(::symlink("/dev/full", log.c_str()), 0);
  auto err = appendFile(log, "x");
  ASSERT_TRUE(err);
  EXPECT_EQ(err->message(), "write " + log + ": No space left on device");
  EXPECT_FALSE(appendFile(log, ""));
}

TEST(PathExists, OnlyNoSuchFileCountsAsAbsent) {
  TempDir dir;
  writeText(dir / "file", "x");
  EXPECT_TRUE(pathExists(dir / "file"));
  EXPECT_TRUE(pathExists(dir.path().string()));
  EXPECT_FALSE(pathExists(dir / "missing"));
  EXPECT_FALSE(pathExists(dir / "missing/deeper"));
  EXPECT_TRUE(pathExists(dir / "file/below"));            // not a directory
  EXPECT_TRUE(pathExists(dir / std::string(5000, 'n')));  // name too long
  // The link names itself, so following it ends in ELOOP rather than ENOENT.
  ASSERT_EQ(::symlink("loop", (dir / "loop").c_str()), 0);
  EXPECT_TRUE(pathExists(dir / "loop"));  // too many links
  ASSERT_EQ(::symlink("none", (dir / "dangling").c_str()), 0);
  EXPECT_FALSE(pathExists(dir / "dangling"));  // links are followed
}

TEST(Paths, WithANulByteNameNoFile) {
  TempDir dir;
  writeText(dir / "a", "stored");
  // Cut at its NUL, this path would be that of the stored file "a", so an operation that passed it
  // on unchecked would overwrite, rename or remove that file; the last check finds it intact.
  const std::string nul = dir / "a\0b"s;
  EXPECT_FALSE(createFileFrom(nul, [](FileWriter& file) { file.write("x"); }));
  EXPECT_FALSE(appendFile(nul, "x"));
  // Present, because pathExists answers true for such a path without asking the system.
  EXPECT_TRUE(pathExists(nul));
  EXPECT_EQ(readFile(nul), "");
  EXPECT_FALSE(renameFile(dir / "a", nul));
  EXPECT_FALSE(renameFile(nul, dir / "a"));
  removeFile(nul);
  EXPECT_EQ(readText(dir / "a"), "stored");
}

TEST(ReadFile, ReadsBytesAndTreatsDirectoriesAsEmpty) {
  TempDir dir;
  writeText(dir / "f", "a\r\n\0b"s);
  EXPECT_EQ(readFile(dir / "f"), "a\r\n\0b"s);
  // The directory does open for reading, but its first read fails, and readRest returns the
  // nothing read so far.
  EXPECT_EQ(readFile(dir.path().string()), "");
  EXPECT_EQ(readFile(dir / "missing"), "");
}

TEST(ReadWhole, ReadsARegularFileWithItsStatusAndRefusesTheRest) {
  TempDir dir;
  const std::string big(200000, 'x');  // past the first read and the room for the end
  writeText(dir / "f", big + "\0"s);
  // Old content in the string must not survive: readWhole resizes it to what it read.
  std::string text = "left over";
  struct stat st {};
  ASSERT_EQ(readWhole(dir / "f", text, st), 0);
  EXPECT_EQ(text, big + "\0"s);
  EXPECT_EQ(static_cast<size_t>(st.st_size), text.size());
  EXPECT_EQ(readWhole("/dev/null", text, st), NotRegularFile);
  EXPECT_EQ(readWhole(dir.path().string(), text, st), EISDIR);
  EXPECT_EQ(readWhole(dir / "missing", text, st), ENOENT);
}

// FIFOs are the end-to-end tests' (a run that waits shows there under a
// time limit); here the rest of what a regular file's handle tells.
TEST(ReadHandle, ARegularFileOpensForReadsThatWaitAndNothingElseOpens) {
  TempDir dir;
  writeText(dir / "f", "text");
  ASSERT_EQ(::symlink("f", (dir / "link").c_str()), 0);
  for (const char* name : {"f", "link"}) {
    const ReadHandle file = ReadHandle::regularFile(dir / name);
    ASSERT_GE(file.fd(), 0) << name;
    EXPECT_EQ(file.error(), 0);
    EXPECT_EQ(::fcntl(file.fd(), F_GETFL) & O_NONBLOCK, 0) << name;
    EXPECT_EQ(readRest(file.fd()), "text") << name;
  }
  // The link passes the first look, as stat follows it to a regular file, and is refused by the
  // open itself with ELOOP. The directory and the device are refused by that look, before any
  // open, and the missing file by the open.
  const struct {
    std::string path;
    int flags, error;
  } refused[] = {{dir / "link", O_NOFOLLOW, ELOOP},
                 {dir.path().string(), 0, EISDIR},
                 {"/dev/null", 0, NotRegularFile},
                 {dir / "missing", 0, ENOENT}};
  for (const auto& r : refused) {
    const ReadHandle file = ReadHandle::regularFile(r.path, r.flags);
    EXPECT_EQ(file.fd(), -1) << r.path;
    EXPECT_EQ(file.error(), r.error) << r.path;
  }
  EXPECT_EQ(reasonOf(NotRegularFile), "not a regular file");
  EXPECT_EQ(reasonOf(EISDIR), "Is a directory");
}

}  // namespace
}  // namespace pagewatch
