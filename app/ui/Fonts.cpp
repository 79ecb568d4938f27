// SPDX-License-Identifier: MIT
#include "Fonts.hpp"

#include <QFontDatabase>
#include <QGuiApplication>

namespace falbrin::app {

QFont systemFont(int pixelSize, QFont::Weight weight, FontDesign design) {
    QFont font = design == FontDesign::monospaced ? QFontDatabase::systemFont(QFontDatabase::FixedFont)
                                                  : QGuiApplication::font();
    if (design == FontDesign::monospaced) {
        font.setStyleHint(QFont::Monospace, QFont::PreferDefault);
        font.setFixedPitch(true);
    }
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

}  // namespace falbrin::app
