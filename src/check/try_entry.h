// SPDX-License-Identifier: MIT
// pagewatch-check --try NAME: the snapshot that a run would store for the
// entry, made by running its command and normalising the page as a run
// does, without touching results/ or diff/.
#pragma once

#include <optional>
#include <string>

namespace pagewatch::check {

struct TryOutcome {
  std::string snapshot;  // the bytes a run would store
  std::string summary;   // "NAME: SIZE bytes, ..." and a line feed
};

// nullopt when no entry of the watch list has that name.
std::optional<TryOutcome> tryEntry(const std::string& name);

}  // namespace pagewatch::check
