// SPDX-License-Identifier: MIT
#pragma once

#include <QFont>
#include <QString>

namespace falbrin::app {

enum class FontDesign { proportional, monospaced };

/// The interface font at `pixelSize` logical pixels. Sizes are pixels, never points, so that the
/// layout's figures hold whatever the screen's DPI setting.
[[nodiscard]] QFont systemFont(int pixelSize, QFont::Weight weight = QFont::Normal,
                               FontDesign design = FontDesign::proportional);

/// The height of `text` laid out on one line in `font`, in logical pixels: the deepest of the fonts
/// that draw its characters, the fallbacks for those `font` lacks included (a CJK fallback's line
/// is deeper than a Latin interface font's), and never less than `font`'s own line.
[[nodiscard]] double lineHeight(const QFont& font, const QString& text);

}  // namespace falbrin::app
