// SPDX-License-Identifier: MIT
#include "Fonts.hpp"

#include <algorithm>

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QTextLayout>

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

double lineHeight(const QFont& font, const QString& text) {
    // Laid out as QPainter::drawText lays out a line, whose ascent and descent come from every
    // font the line falls back to; the font's metrics know only the font itself.
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (line.isValid()) {
        line.setLineWidth(1e5);  // wider than any label; unwrapped anyway
    }
    layout.endLayout();
    const double own = QFontMetricsF(font).height();
    return line.isValid() ? std::max(own, line.height()) : own;
}

}  // namespace falbrin::app
