// SPDX-License-Identifier: MIT
#pragma once

#include <array>

namespace falbrin::app {

/// Which right-hand pane of the window is showing.
enum class SplitPane { channels, radar };

/// channels, radar: declaration order.
inline constexpr std::array<SplitPane, 2> allSplitPanes{SplitPane::channels, SplitPane::radar};

}  // namespace falbrin::app
