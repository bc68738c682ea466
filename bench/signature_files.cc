// SPDX-License-Identifier: MIT
// Prints the signature of each file named on the command line, one a line,
// read through an open descriptor as a run reads a stored snapshot. For
// timing signatures against other tools that read the same files.
// "--kernels" alone prints the name of the kernel set that signatures use.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string_view>

#include "similarity/kernels.h"
#include "similarity/ssdeep.h"

int main(int argc, char** argv) {
  if (argc == 2 && std::string_view(argv[1]) == "--kernels") {
    const std::string_view name = similarity::chosenKernels().name;
    std::printf("%.*s\n", static_cast<int>(name.size()), name.data());
    return 0;
  }
  int status = 0;
  for (int i = 1; i < argc; ++i) {
    const int fd = ::open(argv[i], O_RDONLY | O_CLOEXEC);
    const similarity::SignatureResult result = fd < 0 ? similarity::SignatureResult{} : similarity::signatureOfFile(fd);
    if (fd >= 0) ::close(fd);
    if (fd < 0 || result.error) status = 1;
    std::printf("%s  %s\n", result.signature.c_str(), argv[i]);
  }
  return status;
}
