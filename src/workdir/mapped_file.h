// SPDX-License-Identifier: MIT
// A regular file's bytes mapped for reading, unmapped on destruction: a
// snapshot is read once, in place, with no copy into a buffer of its own.
//
// The mapping shows the file as it is: pagewatch never rewrites a stored
// snapshot in place (it renames a new file over it, and the mapping keeps
// the old one), so the bytes cannot change or shrink under the reader unless
// someone truncates the file by hand meanwhile.
#pragma once

#include <cstddef>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace pagewatch::workdir {

class MappedFile {
 public:
  // Maps the regular file at path (only looks at it when map is false);
  // error() says why when it cannot be, as for anything else at the path.
  MappedFile(const std::string& path, bool map);
  ~MappedFile();
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  // "cannot read PATH: REASON", or nullopt when mapped.
  const std::optional<std::string>& error() const { return error_; }
  // The last modification, when the file could be looked at.
  std::optional<std::time_t> modified() const { return modified_; }
  std::string_view bytes() const { return {static_cast<const char*>(data_), size_}; }

 private:
  void* data_ = nullptr;
  size_t size_ = 0;
  std::optional<std::time_t> modified_;
  std::optional<std::string> error_;
};

}  // namespace pagewatch::workdir
