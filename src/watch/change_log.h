// SPDX-License-Identifier: MIT
// The change step: scores a page's new snapshot against its stored one,
// makes the report line, and appends a dated record (with the diff of the
// two snapshots when they differ enough) to the page's change log.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "records/record_format.h"
#include "workdir/files.h"
#include "workdir/paths.h"

namespace pagewatch {

// The record format is the records module's, shared with its readers; the
// log's path the working directory's.
using records::DiffScoreThreshold;
using records::timestamp;
using workdir::changeLogPath;

// An entry's report text, or the write error that stops the run; or, when
// the entry's page outgrew the memory, its size in bytes (as much of it as
// had been read, when the command's output itself did).
struct ChangeReport {
  std::string reportLine;
  std::optional<WriteError> fatal;
  std::optional<size_t> outOfMemory;
};

// Runs the step for a page whose snapshot is stored at snapshotPath and whose
// new snapshot is at snapshotPath + "_new", given the fuzzy signatures of
// the two (empty for a file that has none or cannot be opened).
ChangeReport compareAndLog(const std::string& snapshotPath, const std::string& newSignature,
                           const std::string& storedSignature);

}  // namespace pagewatch
