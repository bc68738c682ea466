// SPDX-License-Identifier: MIT
#include "cli/usage.h"

#include <unistd.h>

#include "workdir/files.h"

namespace pagewatch {
namespace {

// A leading ':' makes getopt_long tell a missing value by ':', not '?'.
std::string shortOptionsOf(const option* table) {
  std::string letters = ":";
  for (const option* entry = table; entry->name; ++entry) {
    if (entry->val >= 128) continue;
    letters += static_cast<char>(entry->val);
    if (entry->has_arg == required_argument) letters += ':';
  }
  return letters;
}

const option* entryOf(const option* table, int val) {
  for (const option* entry = table; entry->name; ++entry)
    if (entry->val == val) return entry;
  return nullptr;
}

// What getopt_long's answer ('?' or ':') says of the option at hand: optopt
// is the val of a known option that is misused, else the unknown letter, or
// 0 for an unknown long option, the word before optind.
std::string wrongOptionOf(int answer, const option* table, char* argv[]) {
  if (const option* entry = optopt ? entryOf(table, optopt) : nullptr) {
    const std::string name = "option '--" + std::string(entry->name) + "'";
    return name + (answer == ':' ? " requires an argument" : " doesn't allow an argument");
  }
  if (optopt) return "unrecognized option '-" + std::string(1, static_cast<char>(optopt)) + "'";
  return "unrecognized option '" + std::string(argv[optind - 1]) + "'";
}

int reply(const Program& program, int option) {
  const std::string text =
      option == 'h' ? std::string(program.help) : std::string(program.name) + " " PAGEWATCH_VERSION "\n";
  return writeAll(STDOUT_FILENO, text) ? 0 : 1;
}

}  // namespace

int usageError(std::string_view program, const std::string& what) {
  const std::string name(program);
  // Exit status 2 tells the misuse, whether or not the message got out.
  (void)writeAll(STDERR_FILENO, messageOf(program, what) + "Try '" + name + " --help' for more information.\n");
  return 2;
}

std::optional<int> readOptions(const Program& program, int argc, char* argv[], const TakeOption& take,
                               std::vector<std::string>* operands) {
  const std::string letters = shortOptionsOf(program.options);
  opterr = 0;  // its messages are written here, in the form of all the others
  int replyTo = 0, options = 0;
  for (;;) {
    const int at = optind;
    const int answer = getopt_long(argc, argv, letters.c_str(), program.options, nullptr);
    if (answer == -1) {
      if (operands) {
        operands->assign(argv + optind, argv + argc);
        break;
      }
      if (optind < argc) return usageError(program.name, "unexpected argument '" + std::string(argv[optind]) + "'");
      // A "--" alone ends the options of nothing; for pagewatch it would be
      // an argument that starts a run.
      if (optind > at) return usageError(program.name, "unexpected argument '--'");
      break;
    }
    ++options;
    if (answer == '?' || answer == ':') return usageError(program.name, wrongOptionOf(answer, program.options, argv));
    if (answer == 'h' || answer == VersionOption) replyTo = answer;
    else if (const std::optional<std::string> wrong = take(answer, optarg)) return usageError(program.name, *wrong);
  }
  if (!replyTo) return std::nullopt;
  if (argc != 2 || options != 1)
    return usageError(program.name,
                      std::string(replyTo == 'h' ? "--help" : "--version") + " must be the only argument");
  return reply(program, replyTo);
}

std::string messageOf(std::string_view program, std::string_view text) {
  std::string message;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    message.append(program).append(": ").append(text.substr(0, end)).append("\n");
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  }
  return message;
}

}  // namespace pagewatch
