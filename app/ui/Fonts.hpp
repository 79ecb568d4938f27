// SPDX-License-Identifier: MIT
#pragma once

#include <QFont>

namespace falbrin::app {

enum class FontDesign { proportional, monospaced };

/// The interface font at `pixelSize` logical pixels. Sizes are pixels, never points, so that the
/// layout's figures hold whatever the screen's DPI setting.
[[nodiscard]] QFont systemFont(int pixelSize, QFont::Weight weight = QFont::Normal,
                               FontDesign design = FontDesign::proportional);

}  // namespace falbrin::app
