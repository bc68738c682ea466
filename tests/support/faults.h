// SPDX-License-Identifier: MIT
// Fault injection for end-to-end tests: the pagewatch binary started in its
// own process group (so a kill -9 takes its children with it), optionally as
// another user, and file systems mounted into a sandbox inside a private
// mount namespace, which dies with the test process and leaves no mount
// behind.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "support/other_user.h"

extern char** environ;

namespace testing_support {

// Resource limits of a run, set in its own process (and so for its
// children), never in the test's.
struct RunLimits {
  std::optional<rlim_t> addressSpace = std::nullopt;  // RLIMIT_AS, in bytes
  std::optional<rlim_t> fileSize = std::nullopt;      // RLIMIT_FSIZE: a write past it fails with EFBIG
};

// A running pagewatch; its standard output and error go to files.
class PagewatchRun {
 public:
  // Starts the binary in dir; as the given user when one is given, under
  // the limits, and with pathPrefix put before PATH.
  PagewatchRun(const std::string& dir, const std::string& outPath, const std::string& errPath,
               std::optional<std::pair<uid_t, gid_t>> user = std::nullopt, const RunLimits& limits = {},
               const std::string& pathPrefix = "") {
    // Orphans of a killed run come back to us to be reaped.
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::setpgid(0, 0);
      const int in = ::open("/dev/null", O_RDONLY);
      const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (in < 0 || out < 0 || err < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0 ||
          ::chdir(dir.c_str()) != 0) {
        ::_exit(126);
      }
      // Opened before the user changes, so that the user need not reach
      // the build tree (a clone in root's home, mode 0700, is out of reach).
      const int binary = ::open(PAGEWATCH_BINARY, O_RDONLY | O_CLOEXEC);
      if (user && (::setgroups(0, nullptr) != 0 || ::setgid(user->second) != 0 || ::setuid(user->first) != 0)) {
        ::_exit(126);
      }
      const rlimit addressSpace{limits.addressSpace.value_or(0), limits.addressSpace.value_or(0)};
      const rlimit fileSize{limits.fileSize.value_or(0), limits.fileSize.value_or(0)};
      if ((limits.addressSpace && ::setrlimit(RLIMIT_AS, &addressSpace) != 0) ||
          (limits.fileSize && (::setrlimit(RLIMIT_FSIZE, &fileSize) != 0 || ::signal(SIGXFSZ, SIG_IGN) == SIG_ERR))) {
        ::_exit(126);
      }
      const char* path = ::getenv("PATH");
      if (!pathPrefix.empty() && ::setenv("PATH", (pathPrefix + ":" + (path ? path : "")).c_str(), 1) != 0) {
        ::_exit(126);
      }
      char* argv[] = {const_cast<char*>("pagewatch"), nullptr};
      ::fexecve(binary, argv, environ);
      ::_exit(127);
    }
    if (pid_ > 0) {
      ::setpgid(pid_, pid_);
      pidfd_ =
          static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));  // glibc 2.36 declares pidfd_open without C linkage
    }
  }
  PagewatchRun(const PagewatchRun&) = delete;
  PagewatchRun& operator=(const PagewatchRun&) = delete;
  ~PagewatchRun() {
    if (pid_ > 0 && status_ < 0) {
      kill();
      wait();
    }
    if (pidfd_ >= 0) ::close(pidfd_);
  }

  // kill -9 for the run and everything it started.
  void kill() const { ::kill(-pid_, SIGKILL); }
  // kill -9 for pagewatch alone: what it started lives on.
  void killAlone() const { ::kill(pid_, SIGKILL); }

  // Whether pagewatch has ended, waiting at most limit for it; a guard
  // against a run that hangs, never a measure of time.
  bool endsWithin(std::chrono::milliseconds limit) const {
    pollfd ended{pidfd_, POLLIN, 0};
    return status_ >= 0 || (pidfd_ >= 0 && ::poll(&ended, 1, static_cast<int>(limit.count())) == 1);
  }

  // Waits for the run, then reaps what it left; the exit status, or 128 + the signal.
  int wait() {
    if (status_ >= 0 || pid_ <= 0) return status_;
    int ws = 0;
    while (::waitpid(pid_, &ws, 0) < 0 && errno == EINTR) {}
    ::kill(-pid_, SIGKILL);
    while (::waitpid(-pid_, nullptr, 0) > 0 || errno == EINTR) {}
    status_ = WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
    return status_;
  }

  bool started() const { return pid_ > 0; }

 private:
  pid_t pid_ = -1;
  int pidfd_ = -1;
  int status_ = -1;
};

// A named pipe through which a command tells the test that it has begun:
// the command writes to it (echo > PATH), and the test asks whether it has.
class CommandSignal {
 public:
  explicit CommandSignal(const std::string& path) {
    if (::mkfifo(path.c_str(), 0600) == 0) fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  }
  ~CommandSignal() {
    if (fd_ >= 0) ::close(fd_);
  }
  CommandSignal(const CommandSignal&) = delete;
  CommandSignal& operator=(const CommandSignal&) = delete;

  // Whether a command has written, waiting at most limit for it. Until a
  // first writer comes, the pipe reports nothing, not even a hang-up.
  bool arrivedWithin(std::chrono::milliseconds limit) const {
    pollfd arrived{fd_, POLLIN, 0};
    return fd_ >= 0 && ::poll(&arrived, 1, static_cast<int>(limit.count())) == 1 && (arrived.revents & POLLIN);
  }

 private:
  int fd_ = -1;
};

// Makes mounts made from now on private to this process and its children.
// Returns the reason when the kernel refuses.
inline std::optional<std::string> privateMounts() {
  if (::unshare(CLONE_NEWNS) != 0) return std::string("unshare(CLONE_NEWNS): ") + std::strerror(errno);
  if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    return std::string("making mounts private: ") + std::strerror(errno);
  }
  return std::nullopt;
}

// A tmpfs of the given size at path, unmounted again on destruction.
class Tmpfs {
 public:
  Tmpfs(const std::string& path, const std::string& size) : path_(path) {
    const std::string options = "size=" + size + ",mode=0777";
    if (::mount("tmpfs", path.c_str(), "tmpfs", 0, options.c_str()) != 0) error_ = std::strerror(errno);
  }
  ~Tmpfs() {
    if (error_.empty()) ::umount2(path_.c_str(), MNT_DETACH);
  }
  Tmpfs(const Tmpfs&) = delete;
  Tmpfs& operator=(const Tmpfs&) = delete;

  // Empty when mounted, else the reason.
  const std::string& error() const { return error_; }
  // Remounts it read-only; the reason when that fails.
  std::string makeReadOnly() const {
    return ::mount(nullptr, path_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0 ? "" : std::strerror(errno);
  }

 private:
  std::string path_;
  std::string error_;
};

}  // namespace testing_support
