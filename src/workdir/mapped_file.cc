// SPDX-License-Identifier: MIT
#include "workdir/mapped_file.h"

#include <sys/mman.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "workdir/files.h"

namespace pagewatch::workdir {

// Opens, checks and maps a file in the constructor, leaving data_ null whenever there is nothing
// for the destructor to unmap.
MappedFile::MappedFile(const std::string& path, bool map) {
  const ReadHandle file = ReadHandle::regularFile(path);
  struct stat st;
  if (file.fd() < 0 || ::fstat(file.fd(), &st) != 0) {
    error_ = "cannot read " + path + ": " + reasonOf(file.fd() < 0 ? file.error() : errno);
    return;
  }
  modified_ = st.st_mtim.tv_sec;
  if (!map) return;
  size_ = static_cast<size_t>(st.st_size);
  // mmap refuses a length of zero, so an empty file ends here with no bytes and no error.
  if (size_ == 0) return;
  data_ = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, file.fd(), 0);
  if (data_ == MAP_FAILED) {
    // MAP_FAILED is not null: left in data_, it would reach munmap.
    data_ = nullptr;
    size_ = 0;
    error_ = "cannot read " + path + ": " + std::strerror(errno);
  }
}

MappedFile::~MappedFile() {
  if (data_ != nullptr) ::munmap(data_, size_);
}

}  // namespace pagewatch::workdir
