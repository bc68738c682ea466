// SPDX-License-Identifier: MIT
// What pagewatch and its companion programs print when asked for help or
// their version, in place of doing their work.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pagewatch {

inline constexpr std::string_view PagewatchUsage =
    "usage: pagewatch\n"
    "Runs every entry of ./curlfile.txt (a name line, then a shell command line\n"
    "that prints the page), stores each page's normalised snapshot as\n"
    "./results/NAME, appends a dated record to ./diff/LAST_diff (with the diff\n"
    "of the two snapshots when the score is below 90), and prints one line\n"
    "\"./results/NAME: SCORE\" per page that had a snapshot, then an empty line.\n"
    "results/ and diff/ must exist; pagewatch-check checks the whole setup.\n"
    "Exit status: 0 when the run completed, 2 when a change-log write failed.\n"
    "--help, -h and --version are options only as the sole argument; any other\n"
    "argument is ignored. See man pagewatch.\n";

// This build's version, as "0.1.0".
std::string_view version();

// usage for --help or -h, "PROGRAM VERSION\n" for --version, when that is
// the only argument; nullopt otherwise.
std::optional<std::string> replyToSoleOption(int argc, char* argv[], std::string_view program, std::string_view usage);

}  // namespace pagewatch
