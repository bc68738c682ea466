// SPDX-License-Identifier: MIT
// Whole-file reads and writes, the append used for change logs, and the
// existence test of the snapshot cycle.
//
// Paths are byte strings used exactly as given. A path holding a NUL byte
// names no file: every operation on it fails with EINVAL rather than acting
// on the shorter path before the NUL. Every descriptor is opened
// close-on-exec and closed before the operation returns.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

namespace pagewatch {

// Writes all of bytes to fd, again after an interruption or a short write.
// False when a write fails, errno then saying why (EIO for a write that
// took nothing).
[[nodiscard]] bool writeAll(int fd, std::string_view bytes);

struct ReadAllResult {
  size_t count;  // bytes at the front of the buffer
  int error;     // the errno of a read that failed, 0 when none did
};

// Reads from fd's read position into buffer until it is full or the input
// ends, again after an interruption. A failed read ends it as the end of
// input would, saying so in error; what came before stays in the buffer.
[[nodiscard]] ReadAllResult readAll(int fd, std::span<char> buffer);

// The error of a file that is there but is neither a regular file nor a
// directory (a FIFO, a device, a socket), which no errno names.
inline constexpr int NotRegularFile = -1;

// The words for an error of a read: the system's, or "not a regular file".
std::string reasonOf(int error);

// A descriptor open for reading (with the extra open flags given), closed
// when the handle goes out of scope. fd() is -1 when the file could not be
// opened, error() then saying why (the errno of the open), 0 otherwise.
class ReadHandle {
 public:
  explicit ReadHandle(const std::string& path, int flags = 0);
  // Opens path only when it is a regular file, following links as open
  // does (unless flags hold O_NOFOLLOW). Anything else is refused without
  // waiting: a FIFO without a writer would block the open and one without
  // data every read, a device could stream forever. The error is then
  // EISDIR for a directory, NotRegularFile for the rest.
  static ReadHandle regularFile(const std::string& path, int flags = 0);
  ~ReadHandle();
  ReadHandle(ReadHandle&& other) noexcept : fd_(std::exchange(other.fd_, -1)), error_(other.error_) {}
  ReadHandle(const ReadHandle&) = delete;
  ReadHandle& operator=(const ReadHandle&) = delete;
  int fd() const { return fd_; }
  int error() const { return error_; }

 private:
  ReadHandle(int fd, int error) : fd_(fd), error_(error) {}
  int fd_;
  int error_;
};

// Room for files read whole, reused from file to file, so that the second
// of two large snapshots costs no new memory; nothing fills it first (no
// zeroing pass over a large snapshot).
class FileBuffer {
 public:
  // The content of the regular file open on fd, read from its start to its
  // end, when that end is where the file's size says; valid until the next
  // read. Anything else (not a regular file, one larger than largest, a read
  // that fails, a file that grows meanwhile) is nullopt, the read position
  // then being anywhere.
  [[nodiscard]] std::optional<std::string_view> readRegularFile(int fd, size_t largest);

 private:
  std::unique_ptr<char[]> bytes_;
  size_t capacity_ = 0;
};

// The bytes from fd's read position to the end of its input; a read that
// fails part-way keeps the bytes read before it.
std::string readRest(int fd);

// The whole content of a file, whatever is at the path (a FIFO is read as
// what its writer writes). A file that cannot be opened reads as empty
// text; a read that fails part-way keeps the bytes read before it.
std::string readFile(const std::string& filename);

// The whole regular file at path into text, with its status as opened, to
// its end even when it grows meanwhile; a FIFO or a device is refused as
// ReadHandle::regularFile refuses it. The errno of a failure (the text then
// being anything), or 0.
[[nodiscard]] int readWhole(const std::string& path, std::string& text, struct stat& st);

// A file open for writing, handed to the filler of createFileFrom. After a
// write fails, later bytes are dropped: the file is then bound to be
// reported as not written.
class FileWriter {
 public:
  explicit FileWriter(int fd) : fd_(fd) {}
  void write(std::string_view bytes);
  [[nodiscard]] bool failed() const { return failed_; }

 private:
  int fd_;
  bool failed_ = false;
};

// Creates the file afresh, with mode 0664 (less the umask), and fills it
// with the text that fill writes, piece by piece, so that it need not be
// held whole. Whatever stands at filename (a file, a link, a FIFO) is
// unlinked first and the file is created exclusively, so that no link
// planted there is followed and no open blocks; should another creator win
// the race, that is unlinked and one more try made, and a second loss fails.
// fill runs only once the file is open; when it throws, the file is closed
// and the exception passed on. True only when every byte was written and the
// file was closed without error; errno says why when false.
[[nodiscard]] bool createFileFrom(const std::string& filename, const std::function<void(FileWriter&)>& fill);

// A failure on a change log: the operation ("open" or "write"), the file's
// path and the system's reason.
struct WriteError {
  std::string operation;
  std::string path;
  std::error_code reason;
  std::string message() const;  // "OPERATION PATH: REASON"
};

// Adds text at the end of a file, creating it with mode 0664 (less the
// umask) when missing, and never truncating it, so that neither a passing
// fault nor another run creating it at the same moment can cut a change
// log short. When there is no place for the file (no such directory, a
// directory at the path, a path that names no file) nothing is written and
// nothing returned; any other failure to open, or a write that fails once
// the file is open, is returned, the file having been closed.
[[nodiscard]] std::optional<WriteError> appendFile(const std::string& filename, std::string_view text);

// Whether something is at path, following links. Only "no such file or
// directory" counts as absent; every other outcome counts as present.
[[nodiscard]] bool pathExists(const std::string& path);

// Renames from over to; returns whether it worked, errno saying why not.
[[nodiscard]] bool renameFile(const std::string& from, const std::string& to);

// Replaces the file at path with bytes: written to temp, made afresh beside
// it, and renamed over it, so that a reader finds the old file or the new
// one whole, never a part. On failure temp is removed, path is as it was,
// and errno says why.
[[nodiscard]] bool replaceFile(const std::string& path, const std::string& temp, std::string_view bytes);

// Makes path a hard link to the file that target names (a link at target
// followed), made at temp beside it and renamed over it, so that path names
// the old file or the new one, never nothing. Where the file system cannot
// link (another file system, one without hard links, a file at its most
// links) path becomes a copy of it, by replaceFile. On failure temp is
// removed, path is as it was, and errno says why.
[[nodiscard]] bool linkOrCopy(const std::string& target, const std::string& path, const std::string& temp);

// Removes the file at path, if it can.
void removeFile(const std::string& path);

}  // namespace pagewatch
