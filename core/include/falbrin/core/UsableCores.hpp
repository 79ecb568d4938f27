// SPDX-License-Identifier: MIT
#pragma once

namespace falbrin {

/// The cores this process may run on: its affinity mask where the system has one, so that `taskset`
/// and cgroup cpusets are honoured, the hardware threads otherwise; at least 1.
[[nodiscard]] int usableCores() noexcept;

}  // namespace falbrin
