// SPDX-License-Identifier: MIT
#include "history/file_names.h"

namespace pagewatch::history {
// Joins stem, part and extension: "page-news" and 3 give "page-news.3.html".
std::string pageFileName(std::string_view stem, size_t part) {
  return std::string(stem) + "." + std::to_string(part) + ".html";
}

}  // namespace pagewatch::history
