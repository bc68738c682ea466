// SPDX-License-Identifier: MIT
// The site's file names for pages of the watch list: a page's stem
// (workdir::pageStem), which never holds a ".", and the part's number, so
// a name is safe in a URL without further escaping.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace pagewatch::history {

// Part part (1 the oldest) of a page's records: STEM.PART.html.
std::string pageFileName(std::string_view stem, size_t part);

}  // namespace pagewatch::history
