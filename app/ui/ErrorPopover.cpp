// SPDX-License-Identifier: MIT
#include "ErrorPopover.hpp"

#include <algorithm>
#include <cmath>

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QScrollBar>
#include <QTextEdit>
#include <QVBoxLayout>

#include "Fonts.hpp"
#include "Ink.hpp"

namespace falbrin::app {

ErrorPopover::ErrorPopover(const QString& text, QWidget* anchor, std::function<void()> onClose)
    : QWidget(anchor, Qt::Popup | Qt::FramelessWindowHint), anchor_(anchor), onClose_(std::move(onClose)) {
    setAttribute(Qt::WA_DeleteOnClose, true);
    setAttribute(Qt::WA_OpaquePaintEvent, true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(horizontalPadding, verticalPadding, horizontalPadding, verticalPadding + arrowHeight);

    view_ = new QTextEdit(this);
    view_->setReadOnly(true);
    view_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    view_->setFrameShape(QFrame::NoFrame);
    view_->setFont(systemFont(13));
    view_->setLineWrapMode(QTextEdit::WidgetWidth);
    view_->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    view_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    view_->document()->setDocumentMargin(0);
    QPalette colours = view_->palette();
    colours.setColor(QPalette::Base, Ink::field);
    colours.setColor(QPalette::Window, Ink::field);
    colours.setColor(QPalette::Text, Ink::text);
    colours.setColor(QPalette::Highlight, Ink::selection);
    colours.setColor(QPalette::HighlightedText, Ink::text);
    view_->setPalette(colours);
    view_->viewport()->setAutoFillBackground(true);
    view_->setPlainText(text);
    layout->addWidget(view_);

    setFixedWidth(boxWidth);
    setAccessibleName(text);
    fitText(maximumTextHeight);
}

QString ErrorPopover::text() const { return view_->toPlainText(); }

void ErrorPopover::fitText(int limit) {
    const int width = boxWidth - 2 * horizontalPadding;
    QTextDocument& document = *view_->document();
    document.setTextWidth(width);
    int height = static_cast<int>(std::ceil(document.size().height()));
    if (height > limit) {
        // The scroll bar takes its width from the text.
        document.setTextWidth(width - view_->verticalScrollBar()->sizeHint().width());
        height = limit;
    }
    view_->setFixedSize(width, std::max(height, 1));
    layout()->activate();
    setFixedHeight(view_->height() + 2 * verticalPadding + arrowHeight);
}

void ErrorPopover::present() {
    const QPoint anchorTop = anchor_->mapToGlobal(QPoint(anchor_->width() / 2, 0));
    if (const QScreen* screen = anchor_->screen()) {
        // Never taller than the room above the anchor: the text scrolls instead.
        const QRect area = screen->availableGeometry();
        const int room = anchorTop.y() - area.top() - 2 * verticalPadding - arrowHeight;
        fitText(std::clamp(room, 1, maximumTextHeight));
    }
    QPoint origin(anchorTop.x() - width() / 2, anchorTop.y() - height());
    // Centred over a key near the window's edge it would stick out of the window: it keeps inside
    // the window, and where the window itself leaves the screen, inside the screen.
    const QWidget* window = anchor_->window();
    const QRect frame(window->mapToGlobal(QPoint(0, 0)), window->size());
    origin.setX(std::clamp(origin.x(), frame.left(), std::max(frame.left(), frame.right() + 1 - width())));
    if (const QScreen* screen = anchor_->screen()) {
        const QRect area = screen->availableGeometry();
        origin.setX(std::clamp(origin.x(), area.left(), std::max(area.left(), area.right() + 1 - width())));
    }
    arrowX_ = std::clamp(anchorTop.x() - origin.x(), arrowHeight * 2, width() - arrowHeight * 2);
    backdrop_ = backdrop(origin);
    move(origin);
    show();
    view_->setFocus(Qt::PopupFocusReason);
}

QPixmap ErrorPopover::backdrop(const QPoint& origin) const {
    // The window under the band as it looks now; where the band leaves the window, the window's
    // background colour.
    const QRect band(origin.x(), origin.y() + height() - arrowHeight, width(), arrowHeight);
    QPixmap picture(band.size());
    picture.fill(Ink::surface);
    QWidget* window = anchor_->window();
    const QRect inWindow = QRect(window->mapFromGlobal(band.topLeft()), band.size()).intersected(window->rect());
    if (!inWindow.isEmpty()) {
        QPainter painter(&picture);
        painter.drawPixmap(window->mapToGlobal(inWindow.topLeft()) - band.topLeft(), window->grab(inWindow));
    }
    return picture;
}

void ErrorPopover::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRectF band(0, height() - arrowHeight, width(), arrowHeight);
    if (backdrop_.isNull()) {
        painter.fillRect(band, Ink::surface);
    } else {
        painter.drawPixmap(band.topLeft(), backdrop_);
    }
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QRectF box(0.5, 0.5, width() - 1.0, height() - arrowHeight - 1.0);
    QPainterPath shape;
    shape.addRect(box);
    QPainterPath arrow;
    arrow.moveTo(arrowX_ - arrowHeight, box.bottom());
    arrow.lineTo(arrowX_, box.bottom() + arrowHeight);
    arrow.lineTo(arrowX_ + arrowHeight, box.bottom());
    arrow.closeSubpath();
    shape = shape.united(arrow);
    painter.setPen(QPen(QColor(Ink::edge), 1));
    painter.setBrush(QColor(Ink::field));
    painter.drawPath(shape);
}

void ErrorPopover::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (onClose_) {
        auto onClose = std::move(onClose_);
        onClose_ = nullptr;
        onClose();
    }
}

void ErrorPopover::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

}  // namespace falbrin::app
