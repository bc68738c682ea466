// SPDX-License-Identifier: MIT
#include "workdir/paths.h"

#include <cstddef>
#include <cstdint>

#include "workdir/hash.h"

namespace pagewatch::workdir {
namespace {

// Longest encoded name kept whole; a file name stays far below 255 bytes.
constexpr size_t MaxEncoded = 160;

bool keptAsIs(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; }

std::string statePath(std::string_view kind, std::string_view name) {
  return std::string(StateDir) + "/" + std::string(kind) + "/" + pageStem(name);
}

}  // namespace

std::string snapshotPath(std::string_view name) { return std::string(SnapshotPrefix) + std::string(name); }

std::string newSnapshotPath(std::string_view snapshotPath) { return std::string(snapshotPath) + "_new"; }

std::string changeLogPath(std::string_view snapshotPath) {
  return std::string(ChangeLogPrefix) + std::string(snapshotPath.substr(snapshotPath.rfind('/') + 1)) + "_diff";
}

std::string inWorkdir(std::string_view dir, std::string_view path) {
  if (dir.empty()) return std::string(path);
  return std::string(dir) + std::string(path.substr(1));
}

std::string pageStem(std::string_view name) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string stem = "page-";
  size_t cut = 0;  // the encoding's length at the last byte boundary within MaxEncoded
  for (const char c : name) {
    if (keptAsIs(c)) {
      stem += c;
    } else {
      const auto b = static_cast<uint8_t>(c);
      stem += '_';
      stem += hex[b >> 4];
      stem += hex[b & 15];
    }
    if (stem.size() <= 5 + MaxEncoded) cut = stem.size();
  }
  if (stem.size() <= 5 + MaxEncoded) return stem;
  // "~" marks the hashed form, which no encoding of a shorter name holds.
  stem.resize(cut);
  return stem + "~" + hexDigest(hashBytes(name));
}

std::string lastSeenPath(std::string_view name) { return statePath("seen", name); }

std::string companionLogPath(std::string_view name) { return statePath("log", name); }

}  // namespace pagewatch::workdir
