// SPDX-License-Identifier: MIT
#include "watch/runner.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>

#include <cstdlib>
#include <span>
#include <string_view>
#include <vector>

#include "workdir/files.h"

extern char** environ;

namespace pagewatch {
namespace {

// The most an unprivileged process may set by default (/proc/sys/fs/pipe-max-size).
constexpr int PipeSize = 1 << 20;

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

// Reads fd to end of file; a failed read ends the output as its end would.
// The bytes go straight into the page's own room, which grows in place, so
// that however large the output, no byte is zeroed first or copied after it
// is read.
normaliser::PageText drain(int fd) {
  normaliser::PageText out;
  try {
    for (;;) {
      const std::span<char> room = out.room();
      const ReadAllResult got = readAll(fd, room);
      out.add(got.count);
      if (got.count < room.size()) return out;
    }
  } catch (const std::bad_alloc&) {
    throw OutputTooLarge(out.size());
  }
}

void reap(pid_t pid) {
  while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {}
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

normaliser::PageText runProgram(const std::string& name, const std::vector<std::string>& args,
                                const std::function<void()>& started) {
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
  // A pipe larger than the default 64 KiB hands a large page over in fewer,
  // larger reads, with fewer switches between the child and us; where the
  // system refuses, the default serves.
  (void)::fcntl(fds[0], F_SETPIPE_SZ, PipeSize);

  pid_t pid = -1;
  bool running;
  {
    ChildSetup setup(fds[1]);
    // posix_spawn returns once the child has executed the program, which
    // closed the child's copies of our descriptors.
    running = setup.ok() && posix_spawn(&pid, file->c_str(), setup.actions(), nullptr, argv.data(), environ) == 0;
  }
  ::close(fds[1]);
  normaliser::PageText out;
  try {
    if (running && started) started();
    if (running) out = drain(fds[0]);
  } catch (const std::bad_alloc&) {
    ::close(fds[0]);
    reap(pid);
    throw;
  }
  ::close(fds[0]);
  if (running) reap(pid);
  return out;
}

normaliser::PageText runCommandLine(const std::string& commandLine, const std::function<void()>& started) {
  return runProgram("bash", {"-c", commandLine}, started);
}

}  // namespace pagewatch
