// pagewatch: runs every command of ./curlfile.txt, stores each page's
// normalised snapshot under ./results, logs what changed under ./diff and
// prints one score line per page that had a snapshot before.
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "files.h"
#include "snapshot.h"
#include "watch_list.h"

namespace {

void writeOut(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text.remove_prefix(static_cast<size_t>(n));
  }
}

}  // namespace

int main() {
  using namespace pagewatch;
  const std::string watchList = readFile("./curlfile.txt");
  std::string scoreOutput;
  for (const entry& e : entries(siteList(watchList))) {
    changeReport r = runAndCompare("./results/" + e.name, e.command);
    if (r.fatal) {
      writeOut(STDERR_FILENO, "panic: " + r.fatal->message() + "\n");
      return 2;
    }
    scoreOutput += r.scoreOutput;
  }
  writeOut(STDOUT_FILENO, scoreOutput + "\n");
  return 0;
}
