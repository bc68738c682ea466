// SPDX-License-Identifier: MIT
// The command line of pagewatch and its companion programs: each reads its
// options from one getopt_long table, answers --help, -h and --version, and
// writes every message to standard error as "PROGRAM: WHAT", a usage error
// followed by where to read more.
#pragma once

#include <getopt.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pagewatch {

// The val of --version in an option table. --help's is 'h', its short form;
// a program's own long-only options take vals from FirstOwnOption up.
inline constexpr int VersionOption = 256;
inline constexpr int FirstOwnOption = 257;
inline constexpr option HelpEntry = {"help", no_argument, nullptr, 'h'};
inline constexpr option VersionEntry = {"version", no_argument, nullptr, VersionOption};

struct Program {
  std::string_view name;
  std::string_view help;  // what --help and -h print
  // getopt_long's table, ending in an entry of zeros, with HelpEntry and
  // VersionEntry; the entries whose val is below 128 are short options too.
  const option* options;
};

// Takes the program's own option val with its value (nullptr for none):
// a word on what is wrong with it, or nullopt when it is taken.
using TakeOption = std::function<std::optional<std::string>(int val, const char* value)>;

// Reads argv's options by the program's table. Returns nullopt when every
// option was taken, else the status to exit with at once: 0 after --help,
// -h or --version as the sole argument, 2 after a usage error on standard
// error (1 when the reply could not be written). Operands are a usage error
// but for a program that takes them into operands ("--" then ends the
// options).
std::optional<int> readOptions(const Program& program, int argc, char* argv[], const TakeOption& take,
                               std::vector<std::string>* operands = nullptr);

// A usage error: what, and where to read more, on standard error; returns
// its exit status, 2.
int usageError(std::string_view program, const std::string& what);

// text with each of its lines begun "PROGRAM: " and ended by a line feed;
// "" for "".
std::string messageOf(std::string_view program, std::string_view text);

}  // namespace pagewatch
