// SPDX-License-Identifier: MIT
#include "DeviceButton.hpp"

#include <cmath>

#include <QFontMetricsF>
#include <QPainter>

#include "Fonts.hpp"
#include "Ink.hpp"
#include "Painting.hpp"

namespace falbrin::app {

DeviceButton::Look DeviceButton::look(bool primary, bool enabled, bool pressed) {
    Look result;
    if (pressed) {
        result.face = Ink::selection;
    } else if (enabled && primary) {
        result.face = Ink::active;
    } else if (enabled) {
        result.face = Ink::field;
    } else {
        result.face = Ink::surface;
    }
    result.label = enabled ? Ink::text : Ink::edge;
    result.outline = enabled ? Ink::edge : Ink::divider;
    return result;
}

DeviceButton::DeviceButton(bool primary, QWidget* parent) : QAbstractButton(parent), primary_(primary) {
    setFont(systemFont(12, QFont::DemiBold));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover, false);
}

DeviceButton::DeviceButton(const QString& text, std::optional<Symbol> symbol, bool primary, QWidget* parent)
    : DeviceButton(primary, parent) {
    setText(text);
    symbol_ = symbol;
}

void DeviceButton::setSymbol(std::optional<Symbol> symbol) {
    symbol_ = symbol;
    updateGeometry();
    update();
}

void DeviceButton::setSymbolBoxWidth(int width) {
    symbolBoxWidth_ = width;
    updateGeometry();
    update();
}

double DeviceButton::symbolBoxWidth() const {
    if (!symbol_) {
        return 0;
    }
    return symbolBoxWidth_ > 0 ? symbolBoxWidth_ : symbolExtent(font());
}

double DeviceButton::labelWidth() const {
    const double textWidth = text().isEmpty() ? 0 : std::ceil(QFontMetricsF(font()).horizontalAdvance(text()));
    const double gap = (symbol_ && !text().isEmpty()) ? iconSpacing : 0;
    return symbolBoxWidth() + gap + textWidth;
}

QSize DeviceButton::sizeHint() const { return {static_cast<int>(std::ceil(labelWidth())) + 2 * keyPadding, keyHeight}; }

QSize DeviceButton::minimumSizeHint() const { return sizeHint(); }

void DeviceButton::paintEvent(QPaintEvent*) {
    const Look colours = look(primary_, isEnabled(), isDown());
    QPainter painter(this);
    const QRectF bounds = rect();
    painter.fillRect(bounds, colours.face);

    // The label is laid out in the box between the paddings and centred in it, so a wider key
    // (stretched by a layout) keeps its label in the middle.
    const double width = labelWidth();
    const double left = std::round((bounds.width() - width) / 2);
    double x = left;
    painter.setFont(font());
    if (symbol_) {
        const double box = symbolBoxWidth();
        const double side = symbolExtent(font());
        drawSymbol(painter, *symbol_, QRectF(x, (bounds.height() - side) / 2, box, side), colours.label);
        x += box + (text().isEmpty() ? 0 : iconSpacing);
    }
    if (!text().isEmpty()) {
        painter.setPen(colours.label);
        painter.drawText(QRectF(x, 0, bounds.width() - x, bounds.height()), Qt::AlignLeft | Qt::AlignVCenter, text());
    }
    strokeInside(painter, bounds, 1, colours.outline);
    if (hasFocus()) {
        // Inside the outline, whatever gave the focus: Space acts on the key, so it always shows.
        strokeInside(painter, bounds.adjusted(1, 1, -1, -1), 1, Ink::text);
    }
}

}  // namespace falbrin::app
