// SPDX-License-Identifier: MIT
// A user other than root, for tests that root would pass for the wrong reason.
#pragma once

#include <pwd.h>
#include <unistd.h>

#include <optional>
#include <utility>

namespace testing_support {

// A user other than root, as (uid, gid), when the system has one.
inline std::optional<std::pair<uid_t, gid_t>> otherUser() {
  const passwd* pw = ::getpwnam("nobody");
  if (pw == nullptr || pw->pw_uid == 0) return std::nullopt;
  return std::pair{pw->pw_uid, pw->pw_gid};
}

}  // namespace testing_support
