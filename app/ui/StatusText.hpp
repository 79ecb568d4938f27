// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include "Symbol.hpp"
#include "falbrin/app/OrderChoice.hpp"
#include "falbrin/app/SplitModel.hpp"

namespace falbrin::app {

/// The segment label of a preset, also the footer's name for a manual order: "自动", "SMPTE", "Film".
[[nodiscard]] QString choiceLabel(OrderChoice choice);

/// The name of a pane on its key in the footer's pane switch: "声道", "雷达".
[[nodiscard]] QString paneTitle(SplitPane pane);

/// The reveal key's tooltip and accessibility label. It names the platform's file browser, which is
/// the Finder only on macOS.
[[nodiscard]] QString revealKeyText();

/// The footer's status sentence; the error wins, then the model's state line while nothing is
/// loaded, busy or done, then the radar's progress or failure, then the manual preset, then the
/// detection message. It never looks at the derived order.
[[nodiscard]] QString notice(const SplitModel& model);

/// The icon beside the sentence; busy first, then done, no file, order known, else a warning.
/// It never looks at the error or the radar.
[[nodiscard]] Symbol statusSymbol(const SplitModel& model);

}  // namespace falbrin::app
