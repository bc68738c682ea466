// SPDX-License-Identifier: MIT
#include "runner.h"

#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <vector>

#include "files.h"

extern char** environ;

namespace pagewatch {
namespace {

bool hasNul(const std::string& text) { return text.find('\0') != std::string::npos; }

bool isExecutableFile(const std::string& path) {
  struct stat status;
  return ::stat(path.c_str(), &status) == 0 && !S_ISDIR(status.st_mode) &&
         (status.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0;
}

// Owns the file actions that wire a child's standard streams.
class ChildSetup {
 public:
  explicit ChildSetup(int pipeWrite) {
    ok_ = posix_spawn_file_actions_init(&actions_) == 0;
    ok_ = ok_ && posix_spawn_file_actions_addopen(&actions_, 0, "/dev/null", O_RDONLY, 0) == 0 &&
          posix_spawn_file_actions_adddup2(&actions_, pipeWrite, 1) == 0 &&
          posix_spawn_file_actions_addopen(&actions_, 2, "/dev/null", O_WRONLY, 0) == 0 &&
          // Also closes descriptors inherited from whoever started us.
          posix_spawn_file_actions_addclosefrom_np(&actions_, 3) == 0;
  }
  ~ChildSetup() { posix_spawn_file_actions_destroy(&actions_); }
  ChildSetup(const ChildSetup&) = delete;
  ChildSetup& operator=(const ChildSetup&) = delete;

  bool ok() const { return ok_; }
  const posix_spawn_file_actions_t* actions() const { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
  bool ok_;
};

// Reads fd to end of file; a read error ends the output where it stands.
// The bytes go into pieces that double in size, each filled before the next
// is made, and are put together once at the end: however large the output,
// no byte is zeroed first or copied more than once. Each piece is freed as
// soon as it is copied, and the result's room costs memory only as it is
// filled, so the output is held about once, never twice.
std::string drain(int fd) {
  struct Piece {
    std::unique_ptr<char[]> bytes;
    size_t size;
    size_t used;
  };
  size_t total = 0;
  try {
    std::vector<Piece> pieces;
    for (size_t nextSize = 65536;;) {
      if (pieces.empty() || pieces.back().used == pieces.back().size) {
        pieces.push_back({std::make_unique_for_overwrite<char[]>(nextSize), nextSize, 0});
        nextSize = std::min(2 * nextSize, size_t{1} << 24);
      }
      Piece& piece = pieces.back();
      // A failed read ends the output as its end would.
      const ReadAllResult got = readAll(fd, {piece.bytes.get() + piece.used, piece.size - piece.used});
      piece.used += got.count;
      total += got.count;
      if (piece.used < piece.size) break;
    }
    std::string out;
    out.reserve(total);
    for (Piece& piece : pieces) {
      out.append(piece.bytes.get(), piece.used);
      piece.bytes.reset();
    }
    return out;
  } catch (const std::bad_alloc&) {
    throw OutputTooLarge(total);
  }
}

void reap(pid_t pid) {
  while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace

std::optional<std::string> findProgram(const std::string& name) {
  if (name.find('/') != std::string::npos) return name;
  const char* path = std::getenv("PATH");
  if (path == nullptr || *path == '\0') return std::nullopt;
  std::string_view dirs = path;
  for (;;) {
    size_t colon = dirs.find(':');
    std::string_view dir = dirs.substr(0, colon);
    std::string candidate = dir.empty() ? name : std::string(dir) + "/" + name;
    if (isExecutableFile(candidate)) return candidate;
    if (colon == std::string_view::npos) return std::nullopt;
    dirs.remove_prefix(colon + 1);
  }
}

std::string runProgram(const std::string& name, const std::vector<std::string>& args) {
  if (hasNul(name)) return {};
  std::vector<char*> argv{const_cast<char*>(name.c_str())};
  for (const std::string& arg : args) {
    if (hasNul(arg)) return {};  // the system cannot pass it whole
    argv.push_back(const_cast<char*>(arg.c_str()));
  }
  argv.push_back(nullptr);

  std::optional<std::string> file = findProgram(name);
  if (!file) return {};
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return {};

  pid_t pid = -1;
  bool started;
  {
    ChildSetup setup(fds[1]);
    started = setup.ok() &&
              posix_spawn(&pid, file->c_str(), setup.actions(), nullptr, argv.data(), environ) == 0;
  }
  ::close(fds[1]);
  std::string out;
  try {
    if (started) out = drain(fds[0]);
  } catch (const OutputTooLarge&) {
    ::close(fds[0]);
    reap(pid);
    throw;
  }
  ::close(fds[0]);
  if (started) reap(pid);
  return out;
}

std::string runCommandLine(const std::string& commandLine) { return runProgram("bash", {"-c", commandLine}); }

}  // namespace pagewatch
