// SPDX-License-Identifier: MIT
#pragma once

// Tests of what belongs to whom need a second user: root can give files away and become another
// user in a child process; an ordinary user cannot, and those tests skip.

namespace falbrin::test {

/// A user id nobody on the test machine is expected to run as.
inline constexpr unsigned foreignUserId = 12345;

/// Whether this process may give files away and act as another user (root with the usual
/// capabilities).
[[nodiscard]] bool canActAsAnotherUser();

}  // namespace falbrin::test
