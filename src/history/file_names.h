// SPDX-License-Identifier: MIT
// The site's file names for pages of the watch list. A name may hold any
// byte ("/", "..", spaces, CR, bytes that are not UTF-8); its file name is
// made of lower-case letters, digits, "-", "_", "~" and "." only, so it is safe
// on any file system, in a URL without further escaping, and the same on a
// file system that ignores case. Two names never share a file: the
// encoding is one to one, and a name too long for it ends in a hash of
// the whole name.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace pagewatch::history {

// "page-" and the name with every byte other than "a"-"z", "0"-"9" and "-"
// written as "_" and two upper-case hex digits ("a/b" is "page-a_2Fb");
// never holds a ".", which separates the part number.
std::string pageStem(std::string_view name);

// Part part (1 the oldest) of a page's records: STEM.PART.html.
std::string pageFileName(std::string_view stem, size_t part);

}  // namespace pagewatch::history
