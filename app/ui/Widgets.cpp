// SPDX-License-Identifier: MIT
#include "Widgets.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include "Ink.hpp"
#include "Painting.hpp"

namespace falbrin::app {

Label::Label(const QFont& font, const QColor& color, QWidget* parent) : QWidget(parent), color_(color) {
    setFont(font);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void Label::setText(const QString& text) {
    if (text == text_) {
        return;
    }
    text_ = text;
    setAccessibleName(text);
    updateGeometry();
    update();
}

void Label::setColor(const QColor& color) {
    if (color != color_) {
        color_ = color;
        update();
    }
}

void Label::setLabelFont(const QFont& font) {
    setFont(font);
    updateGeometry();
    update();
}

void Label::setSymbol(std::optional<Symbol> symbol) {
    if (symbol != symbol_) {
        symbol_ = symbol;
        updateGeometry();
        update();
    }
}

void Label::setSymbolBoxWidth(int width) {
    symbolBoxWidth_ = width;
    updateGeometry();
}

void Label::setElideMode(Qt::TextElideMode mode) {
    elide_ = mode;
    update();
}

void Label::setMaxLines(int lines) {
    maxLines_ = std::max(1, lines);
    updateGeometry();
    update();
}

void Label::setAlignment(Qt::Alignment alignment) {
    alignment_ = alignment;
    update();
}

double Label::symbolWidth() const {
    if (!symbol_) {
        return 0;
    }
    return symbolBoxWidth_ > 0 ? symbolBoxWidth_ : symbolExtent(font());
}

int Label::lineHeight() const { return static_cast<int>(std::ceil(QFontMetricsF(font()).height())); }

QSize Label::sizeHint() const {
    const double gap = (symbol_ && !text_.isEmpty()) ? iconSpacing : 0;
    const double textWidth = std::ceil(QFontMetricsF(font()).horizontalAdvance(text_));
    const int lines =
        maxLines_ == 1 ? 1 : std::max(1, std::min(maxLines_, static_cast<int>(text_.count(QLatin1Char('\n'))) + 1));
    return {static_cast<int>(std::ceil(symbolWidth() + gap + textWidth)),
            std::max(lineHeight() * lines, static_cast<int>(symbolWidth()))};
}

QSize Label::minimumSizeHint() const {
    if (elide_ == Qt::ElideNone && maxLines_ == 1) {
        return sizeHint();
    }
    return {static_cast<int>(std::ceil(symbolWidth())) + 12, sizeHint().height()};
}

QStringList Label::wrappedLines(double available) const {
    // Lines up to the limit; the last one shown carries the rest, truncated.
    const QFontMetricsF metrics(font());
    QTextLayout layout(text_, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList lines;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) {
            break;
        }
        line.setLineWidth(available);
        if (lines.size() + 1 == maxLines_) {
            lines << metrics.elidedText(text_.mid(line.textStart()).simplified(), Qt::ElideRight, available);
            break;
        }
        lines << text_.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

bool Label::hasHeightForWidth() const { return maxLines_ > 1; }

int Label::heightForWidth(int width) const {
    if (maxLines_ == 1) {
        return sizeHint().height();
    }
    const double gap = (symbol_ && !text_.isEmpty()) ? iconSpacing : 0;
    const double available = std::max(0.0, width - symbolWidth() - gap);
    const auto lines = static_cast<int>(std::max<qsizetype>(1, text_.isEmpty() ? 1 : wrappedLines(available).size()));
    return std::max(lineHeight() * lines, static_cast<int>(symbolWidth()));
}

void Label::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    const QRectF bounds = rect();
    double x = 0;
    if (symbol_) {
        const double side = symbolExtent(font());
        const double box = symbolWidth();
        drawSymbol(painter, *symbol_, QRectF(0, (bounds.height() - side) / 2, box, side), color_);
        x = box + (text_.isEmpty() ? 0 : iconSpacing);
    }
    if (text_.isEmpty()) {
        return;
    }
    painter.setPen(color_);
    painter.setFont(font());
    const QFontMetricsF metrics(font());
    const double available = std::max(0.0, bounds.width() - x);
    const QRectF textArea(x, 0, available, bounds.height());
    if (maxLines_ == 1) {
        const QString shown = metrics.elidedText(text_, elide_, available);
        painter.drawText(textArea, static_cast<int>(alignment_) | Qt::TextSingleLine, shown);
        return;
    }
    const QStringList lines = wrappedLines(available);
    const double lineStep = metrics.height();
    const double top = (bounds.height() - lineStep * static_cast<double>(lines.size())) / 2;
    const int horizontal = static_cast<int>(alignment_ & Qt::AlignHorizontal_Mask);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        painter.drawText(QRectF(x, top + lineStep * static_cast<double>(i), available, lineStep),
                         horizontal | Qt::AlignVCenter | Qt::TextSingleLine, lines[i]);
    }
}

Panel::Panel(const QColor& fill, QWidget* parent) : QWidget(parent), fill_(fill) {}

void Panel::setFill(const QColor& fill) {
    if (fill != fill_) {
        fill_ = fill;
        update();
    }
}

void Panel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), fill_);
}

OutlineOverlay::OutlineOverlay(QWidget* covered, double width, const QColor& color)
    : QWidget(covered), width_(width), color_(color) {
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
    setAttribute(Qt::WA_NoSystemBackground, true);
    setFocusPolicy(Qt::NoFocus);
    covered->installEventFilter(this);
    setGeometry(covered->rect());
    raise();
}

void OutlineOverlay::setOutline(double width, const QColor& color) {
    if (width != width_ || color != color_) {
        width_ = width;
        color_ = color;
        update();
    }
}

bool OutlineOverlay::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parent() && (event->type() == QEvent::Resize || event->type() == QEvent::ChildAdded)) {
        setGeometry(parentWidget()->rect());
        raise();
    }
    return QWidget::eventFilter(watched, event);
}

void OutlineOverlay::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    strokeInside(painter, rect(), width_, color_);
}

PlainButton::PlainButton(QWidget* parent) : QAbstractButton(parent) { setFocusPolicy(Qt::TabFocus); }

void PlainButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    paintContent(painter);
    if (hasFocus()) {
        // Space acts on a focused key, however it got the focus: always show where that is.
        drawFocusRing(painter, rect());
    }
}

ActivityIndicator::ActivityIndicator(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(QStringLiteral("正在读取"));
}

void ActivityIndicator::showEvent(QShowEvent* event) {
    if (timer_ == 0) {
        timer_ = startTimer(80);
    }
    QWidget::showEvent(event);
}

void ActivityIndicator::hideEvent(QHideEvent* event) {
    if (timer_ != 0) {
        killTimer(timer_);
        timer_ = 0;
    }
    QWidget::hideEvent(event);
}

void ActivityIndicator::timerEvent(QTimerEvent*) {
    phase_ = (phase_ + 1) % 8;
    update();
}

void ActivityIndicator::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QPointF centre = QRectF(rect()).center();
    const double outer = std::min(width(), height()) / 2.0 - 1;
    for (int i = 0; i < 8; ++i) {
        const double angle = i * std::numbers::pi / 4;
        QColor colour = Ink::text;
        colour.setAlphaF(static_cast<float>(0.2 + 0.8 * ((i - phase_ + 8) % 8) / 7.0));
        QPen pen(colour, 1.6);
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        painter.drawLine(
            QPointF(centre.x() + std::sin(angle) * outer * 0.45, centre.y() - std::cos(angle) * outer * 0.45),
            QPointF(centre.x() + std::sin(angle) * outer, centre.y() - std::cos(angle) * outer));
    }
}

}  // namespace falbrin::app
