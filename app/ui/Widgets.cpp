// SPDX-License-Identifier: MIT
#include "Widgets.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <QAccessible>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QEvent>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>

#include "Fonts.hpp"
#include "Ink.hpp"
#include "LabelAccessible.hpp"
#include "Painting.hpp"

namespace falbrin::app {

Label::Label(const QFont& font, const QColor& color, QWidget* parent) : QWidget(parent), color_(color) {
    installLabelAccessibility();
    setFont(font);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

Label::~Label() = default;

void Label::setText(const QString& text) {
    if (text == text_) {
        return;
    }
    text_ = text;
    anchor_ = 0;
    cursor_ = 0;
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

int Label::textHeight(int lines) const {
    // Lines are drawn a font's line apart, each centred in its step; a line that falls back to a
    // deeper font (CJK) reaches past its step above and below, which the first and last need room for.
    const auto step = static_cast<int>(std::ceil(QFontMetricsF(font()).height()));
    return step * (lines - 1) + static_cast<int>(std::ceil(lineHeight(font(), text_)));
}

QSize Label::sizeHint() const {
    const double gap = (symbol_ && !text_.isEmpty()) ? iconSpacing : 0;
    const double textWidth = std::ceil(QFontMetricsF(font()).horizontalAdvance(text_));
    const int lines =
        maxLines_ == 1 ? 1 : std::max(1, std::min(maxLines_, static_cast<int>(text_.count(QLatin1Char('\n'))) + 1));
    return {static_cast<int>(std::ceil(symbolWidth() + gap + textWidth)),
            std::max(textHeight(lines), static_cast<int>(symbolWidth()))};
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
    return std::max(textHeight(lines), static_cast<int>(symbolWidth()));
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
        const Line line = singleLine();
        const auto [start, end] = selection();
        if (selectable_ && start < end) {
            const double left = gapX(line, start);
            painter.fillRect(QRectF(left, 0, gapX(line, end) - left, bounds.height()), Ink::selection);
        }
        painter.drawText(textArea, static_cast<int>(alignment_) | Qt::TextSingleLine, line.shown);
        if (selectable_ && hasFocus() && start == end) {
            const double caret = std::round(gapX(line, cursor_));
            const double top = (bounds.height() - metrics.height()) / 2;
            painter.fillRect(QRectF(std::min(caret, bounds.width() - 1), top, 1, metrics.height()), color_);
        }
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

namespace {

/// Lays `layout`'s text out on one unwrapped line, for the positions of its characters.
QTextLine oneLine(QTextLayout& layout) {
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(1e5);  // wider than any label; Qt's fixed-point lengths hold it
    layout.endLayout();
    return line;
}

}  // namespace

Label::Line Label::singleLine() const {
    Line line;
    const QFontMetricsF metrics(font());
    double x = 0;
    if (symbol_) {
        x = symbolWidth() + (text_.isEmpty() ? 0 : iconSpacing);
    }
    const double available = std::max(0.0, width() - x);
    line.shown = metrics.elidedText(text_, elide_, available);
    line.truncated = line.shown != text_;
    const double advance = metrics.horizontalAdvance(line.shown);
    if ((alignment_ & Qt::AlignRight) != 0) {
        line.left = x + available - advance;
    } else if ((alignment_ & Qt::AlignHCenter) != 0) {
        line.left = x + (available - advance) / 2;
    } else {
        line.left = x;
    }
    return line;
}

double Label::gapX(const Line& line, int offset) const {
    if (offset <= 0) {
        return line.left;
    }
    if (line.truncated || offset >= line.shown.size()) {
        // A truncated line is selected as a whole: its gaps are its two ends.
        return line.left + QFontMetricsF(font()).horizontalAdvance(line.shown);
    }
    QTextLayout layout(line.shown, font());
    const QTextLine textLine = oneLine(layout);
    return line.left + textLine.cursorToX(offset);
}

QRectF Label::characterRect(int offset) const {
    if (maxLines_ != 1) {
        return rect();
    }
    const Line line = singleLine();
    const int clamped = std::clamp(offset, 0, static_cast<int>(text_.size()));
    const double left = gapX(line, clamped);
    const double right = clamped < text_.size() ? gapX(line, clamped + 1) : left;
    const double lineStep = QFontMetricsF(font()).height();
    return {left, (height() - lineStep) / 2, right - left, lineStep};
}

int Label::offsetAt(const QPointF& point) const {
    if (maxLines_ != 1 || text_.isEmpty()) {
        return 0;
    }
    const Line line = singleLine();
    if (line.truncated) {
        const double middle = line.left + QFontMetricsF(font()).horizontalAdvance(line.shown) / 2;
        return point.x() < middle ? 0 : static_cast<int>(text_.size());
    }
    QTextLayout layout(line.shown, font());
    const QTextLine textLine = oneLine(layout);
    return std::clamp(textLine.xToCursor(point.x() - line.left), 0, static_cast<int>(text_.size()));
}

void Label::setSelectable(bool selectable) {
    if (selectable == selectable_ || maxLines_ != 1) {
        return;
    }
    selectable_ = selectable;
    setFocusPolicy(selectable ? Qt::StrongFocus : Qt::NoFocus);
    if (selectable) {
        setCursor(Qt::IBeamCursor);
        if (focusRing_ == nullptr && parentWidget() != nullptr) {
            focusRing_ = new OutlineOverlay(parentWidget(), 2, Qt::transparent);
        }
    } else {
        unsetCursor();
        select(0, 0);
    }
    update();
}

std::pair<int, int> Label::selection() const noexcept {
    return {std::min(anchor_, cursor_), std::max(anchor_, cursor_)};
}

QString Label::selectedText() const {
    const auto [start, end] = selection();
    return text_.mid(start, end - start);
}

void Label::select(int anchor, int cursor) {
    const int length = static_cast<int>(text_.size());
    anchor = std::clamp(anchor, 0, length);
    cursor = std::clamp(cursor, 0, length);
    if (!selectable_ || (anchor == anchor_ && cursor == cursor_)) {
        return;
    }
    const Line line = singleLine();
    if (line.truncated && anchor != cursor) {
        // Part of a truncated text cannot be shown selected: take all of it.
        anchor = anchor < cursor ? 0 : length;
        cursor = anchor == 0 ? length : 0;
    }
    anchor_ = anchor;
    cursor_ = cursor;
    selectionChanged();
}

void Label::selectAll() { select(0, static_cast<int>(text_.size())); }

void Label::copy() const {
    const QString selected = selectedText();
    if (!selected.isEmpty()) {
        QGuiApplication::clipboard()->setText(selected);
    }
}

QMenu* Label::createContextMenu() {
    auto* menu = new QMenu(this);
    QAction* copyAction = menu->addAction(QStringLiteral("复制"), this, [this] { copy(); });
    copyAction->setShortcut(QKeySequence::Copy);
    copyAction->setEnabled(!selectedText().isEmpty());
    QAction* all = menu->addAction(QStringLiteral("全选"), this, [this] { selectAll(); });
    all->setShortcut(QKeySequence::SelectAll);
    return menu;
}

void Label::selectionChanged() {
    update();
    if (QAccessible::isActive()) {
        const auto [start, end] = selection();
        QAccessibleTextSelectionEvent event(this, start, end);
        event.setCursorPosition(cursor_);
        QAccessible::updateAccessibility(&event);
    }
}

void Label::mousePressEvent(QMouseEvent* event) {
    if (!selectable_ || event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const int at = offsetAt(event->position());
    select((event->modifiers() & Qt::ShiftModifier) != 0 ? anchor_ : at, at);
    event->accept();
}

void Label::mouseMoveEvent(QMouseEvent* event) {
    if (!selectable_ || (event->buttons() & Qt::LeftButton) == 0) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    select(anchor_, offsetAt(event->position()));
    event->accept();
}

void Label::mouseReleaseEvent(QMouseEvent* event) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (selectable_ && event->button() == Qt::LeftButton && clipboard->supportsSelection() &&
        !selectedText().isEmpty()) {
        clipboard->setText(selectedText(), QClipboard::Selection);  // X11's primary selection
    }
    QWidget::mouseReleaseEvent(event);
}

void Label::mouseDoubleClickEvent(QMouseEvent* event) {
    if (!selectable_ || event->button() != Qt::LeftButton) {
        QWidget::mouseDoubleClickEvent(event);
        return;
    }
    selectAll();  // a reading or a fact is one word
    event->accept();
}

void Label::keyPressEvent(QKeyEvent* event) {
    if (!selectable_) {
        QWidget::keyPressEvent(event);
        return;
    }
    const int length = static_cast<int>(text_.size());
    const auto [start, end] = selection();
    if (event->matches(QKeySequence::Copy)) {
        copy();
    } else if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
    } else if (event->matches(QKeySequence::MoveToPreviousChar)) {
        const int to = start < end ? start : cursor_ - 1;
        select(to, to);
    } else if (event->matches(QKeySequence::MoveToNextChar)) {
        const int to = start < end ? end : cursor_ + 1;
        select(to, to);
    } else if (event->matches(QKeySequence::SelectPreviousChar)) {
        select(anchor_, cursor_ - 1);
    } else if (event->matches(QKeySequence::SelectNextChar)) {
        select(anchor_, cursor_ + 1);
    } else if (event->matches(QKeySequence::MoveToStartOfLine) || event->matches(QKeySequence::MoveToStartOfDocument)) {
        select(0, 0);
    } else if (event->matches(QKeySequence::MoveToEndOfLine) || event->matches(QKeySequence::MoveToEndOfDocument)) {
        select(length, length);
    } else if (event->matches(QKeySequence::SelectStartOfLine) || event->matches(QKeySequence::SelectStartOfDocument)) {
        select(anchor_, 0);
    } else if (event->matches(QKeySequence::SelectEndOfLine) || event->matches(QKeySequence::SelectEndOfDocument)) {
        select(anchor_, length);
    } else {
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

void Label::contextMenuEvent(QContextMenuEvent* event) {
    if (!selectable_) {
        QWidget::contextMenuEvent(event);
        return;
    }
    QMenu* menu = createContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose, true);
    menu->popup(event->globalPos());
    event->accept();
}

void Label::focusInEvent(QFocusEvent* event) {
    if (focusRing_ != nullptr) {
        focusRing_->setOutline(2, Ink::text);
    }
    update();
    QWidget::focusInEvent(event);
}

void Label::focusOutEvent(QFocusEvent* event) {
    if (focusRing_ != nullptr) {
        focusRing_->setOutline(2, Qt::transparent);
    }
    update();
    QWidget::focusOutEvent(event);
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
