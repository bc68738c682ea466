// SPDX-License-Identifier: MIT
#include "workdir/paths.h"

namespace pagewatch::workdir {

std::string snapshotPath(std::string_view name) { return std::string(SnapshotPrefix) + std::string(name); }

std::string newSnapshotPath(std::string_view snapshotPath) { return std::string(snapshotPath) + "_new"; }

std::string changeLogPath(std::string_view snapshotPath) {
  return std::string(ChangeLogPrefix) + std::string(snapshotPath.substr(snapshotPath.rfind('/') + 1)) + "_diff";
}

}  // namespace pagewatch::workdir
