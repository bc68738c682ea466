// SPDX-License-Identifier: MIT
// pagewatch-changes: reads a pagewatch report on standard input and prints
// the lines of the pages that changed, each with its newest change-log
// record; prints nothing when no page changed.
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>

#include "changes/changes.h"

namespace {

std::string readAll(int fd) {
  std::string text;
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return text;
    text.append(buf, static_cast<size_t>(n));
  }
}

bool writeAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    text.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace

int main() {
  const auto output = pagewatch::changes::changesOf(readAll(STDIN_FILENO));
  const bool written = writeAll(STDOUT_FILENO, output.out);
  writeAll(STDERR_FILENO, output.err);
  return output.complete && written ? 0 : 1;
}
