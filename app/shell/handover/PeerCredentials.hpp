// SPDX-License-Identifier: MIT
#pragma once

#include <optional>

namespace falbrin::app::handover {

/// The user id of the process at the other end of the connected local socket `descriptor`: the
/// one that connected (seen by the listener) or the one that listens (seen by the connecting side),
/// as it was when it did so. None where the system cannot tell.
[[nodiscard]] std::optional<unsigned> peerUserId(int descriptor) noexcept;

}  // namespace falbrin::app::handover
