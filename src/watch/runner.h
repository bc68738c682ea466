// SPDX-License-Identifier: MIT
// Runs external programs and captures what they print on standard output.
//
// Every child gets the null device as standard input and standard error, a
// pipe as standard output, our environment and working directory, and no
// other descriptor. Nothing that happens to the child is reported: the
// result is whatever it printed, or empty text when it could not start.
#pragma once

#include <cstddef>
#include <functional>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "normaliser/page_text.h"

namespace pagewatch {

// What runProgram throws when a child's output outgrows the memory, once
// it has closed the pipe (so the child ends on its next write, as under a
// reader that quits) and waited for the child.
struct OutputTooLarge : std::bad_alloc {
  explicit OutputTooLarge(size_t read) : bytesRead(read) {}
  size_t bytesRead;  // of the output, when memory ran out
};

// The file that running name would execute: name itself when it holds a
// "/", else the first PATH entry (an empty entry being the working
// directory) that, after following links, is not a directory and has an
// execute bit. An unset or empty PATH finds nothing.
[[nodiscard]] std::optional<std::string> findProgram(const std::string& name);

// Runs name with the arguments, argv[0] being the bare name, and returns its
// whole standard output once the child has exited and every holder of the
// pipe (a background process included) has closed it. started, when given,
// is called once the child is running, no longer holding our descriptors,
// and before its output is read.
normaliser::PageText runProgram(const std::string& name, const std::vector<std::string>& args,
                                const std::function<void()>& started = {});

// Runs one watch-list command line through bash -c, exactly as written.
normaliser::PageText runCommandLine(const std::string& commandLine, const std::function<void()>& started = {});

}  // namespace pagewatch
