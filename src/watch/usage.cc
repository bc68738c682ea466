// SPDX-License-Identifier: MIT
#include "watch/usage.h"

namespace pagewatch {

// Answers a lone help or version option with text that the caller can print.
std::string_view version() { return PAGEWATCH_VERSION; }

std::optional<std::string> replyToSoleOption(int argc, char* argv[], std::string_view program, std::string_view usage) {
  // argv[0] counts too, so 2 means exactly one argument.
  if (argc != 2) return std::nullopt;
  const std::string_view option = argv[1];
  if (option == "--help" || option == "-h") return std::string(usage);
  if (option == "--version") return std::string(program) + " " + std::string(version()) + "\n";
  return std::nullopt;
}

}  // namespace pagewatch
