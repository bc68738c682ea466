// SPDX-License-Identifier: MIT
// Work on the pages of a working directory that are independent of one
// another (each reads and writes only its own files), spread over the
// cores: a page's diff or mapped reads then wait beside the others', not
// after them.
#pragma once

#include <cstddef>
#include <functional>

namespace pagewatch::workdir {

// Calls work(i) once for every i below count, on up to most threads (the
// calling one among them), each taking the next index not yet taken; returns
// when every call has returned. Where no thread can be started, the calls
// run in turn on the calling thread. work must be safe to call on several
// threads at once, for different indices. When a call throws, no index is
// taken after it, and once the calls under way have returned, the first
// exception thrown is thrown again here.
void onThreads(size_t count, size_t most, const std::function<void(size_t)>& work);

// The threads that the companions' work on pages takes: the cores, up to 8
// (beyond which the disk, not the cores, sets the pace).
size_t pageThreads();

}  // namespace pagewatch::workdir
