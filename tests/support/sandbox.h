// SPDX-License-Identifier: MIT
// A working directory for one run of the real pagewatch binary: a fresh
// temporary directory with results/ and diff/, a watch list, and the run's
// standard output, standard error and exit status.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "support/temp_dir.h"

extern char** environ;

namespace testing_support {

struct RunOutcome {
  std::string out;
  std::string err;
  int status = -1;  // the exit status, or 128 + the signal
};

class Sandbox {
 public:
  explicit Sandbox(bool withDirs = true) {
    if (withDirs) {
      mkdir("results");
      mkdir("diff");
    }
  }

  std::string path(const std::string& name) const { return work_ / name; }
  void mkdir(const std::string& name) const { ::mkdir(path(name).c_str(), 0755); }
  void write(const std::string& name, const std::string& text) const { writeText(path(name), text); }
  std::string read(const std::string& name) const { return readText(path(name)); }
  bool exists(const std::string& name) const {
    struct stat st;
    return ::lstat(path(name).c_str(), &st) == 0;
  }
  void watch(const std::string& list) const { write("curlfile.txt", list); }
  // Puts a FIFO in place of whatever is at name.
  void fifo(const std::string& name) const {
    ::unlink(path(name).c_str());
    ::mkfifo(path(name).c_str(), 0644);
  }
  // The names in a directory here.
  std::set<std::string> listing(const std::string& dir) const {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path(dir)))
      names.insert(entry.path().filename().string());
    return names;
  }

  // Runs pagewatch here; env entries override, and unset names remove,
  // variables of this process's environment.
  RunOutcome run(const std::map<std::string, std::string>& env = {}, const std::vector<std::string>& unset = {}) const {
    return runBinary(PAGEWATCH_BINARY, {}, env, unset);
  }

  // Runs binary here with the arguments, its argv[0] being its file name.
  RunOutcome runBinary(const std::string& binary, std::vector<std::string> args,
                       const std::map<std::string, std::string>& env = {},
                       const std::vector<std::string>& unset = {}) const {
    std::vector<std::string> vars;
    for (char** e = environ; *e; ++e) {
      std::string v = *e, key = v.substr(0, v.find('='));
      if (!env.count(key) && std::find(unset.begin(), unset.end(), key) == unset.end()) vars.push_back(v);
    }
    for (const auto& [k, v] : env) vars.push_back(k + "=" + v);
    std::vector<char*> envp;
    for (auto& v : vars) envp.push_back(v.data());
    envp.push_back(nullptr);

    const std::string outPath = io_ / "out", errPath = io_ / "err";
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&fa, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addchdir_np(&fa, work_.path().c_str());
    args.insert(args.begin(), binary.substr(binary.rfind('/') + 1));
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid;
    RunOutcome outcome;
    if (posix_spawn(&pid, binary.c_str(), &fa, nullptr, argv.data(), envp.data()) == 0) {
      int ws = 0;
      ::waitpid(pid, &ws, 0);
      outcome.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
    }
    posix_spawn_file_actions_destroy(&fa);
    outcome.out = readText(outPath);
    outcome.err = readText(errPath);
    return outcome;
  }

 private:
  TempDir work_;
  TempDir io_;
};

// Every entry under the sandbox with its content (a directory as "/"), to
// show that nothing changed.
inline std::map<std::string, std::string> tree(const Sandbox& sandbox) {
  std::map<std::string, std::string> files;
  for (const auto& e : std::filesystem::recursive_directory_iterator(sandbox.path(""))) {
    const std::string name = e.path().lexically_relative(sandbox.path("")).string();
    files[name] = e.is_directory() ? "/" : readText(e.path());
  }
  return files;
}

}  // namespace testing_support
