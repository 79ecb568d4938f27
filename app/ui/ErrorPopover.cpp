// SPDX-License-Identifier: MIT
#include "ErrorPopover.hpp"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QVBoxLayout>

#include "Fonts.hpp"
#include "Ink.hpp"

namespace falbrin::app {

ErrorPopover::ErrorPopover(const QString& text, QWidget* anchor, std::function<void()> onClose)
    : QWidget(anchor, Qt::Popup | Qt::FramelessWindowHint), anchor_(anchor), onClose_(std::move(onClose)) {
    setAttribute(Qt::WA_TranslucentBackground, true);
    setAttribute(Qt::WA_DeleteOnClose, true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 10, 12, 10 + arrowHeight);
    label_ = new QLabel(text, this);
    label_->setWordWrap(true);
    label_->setTextFormat(Qt::PlainText);
    label_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label_->setFont(systemFont(13));
    QPalette palette = label_->palette();
    palette.setColor(QPalette::WindowText, Ink::text);
    label_->setPalette(palette);
    label_->setFixedWidth(boxWidth - 24);
    layout->addWidget(label_);
    setFixedWidth(boxWidth);
    setAccessibleName(text);
}

QString ErrorPopover::text() const { return label_->text(); }

void ErrorPopover::present() {
    adjustSize();
    const QPoint anchorTop = anchor_->mapToGlobal(QPoint(anchor_->width() / 2, 0));
    QPoint origin(anchorTop.x() - width() / 2, anchorTop.y() - height());
    if (const QScreen* screen = anchor_->screen()) {
        const QRect area = screen->availableGeometry();
        origin.setX(std::clamp(origin.x(), area.left(), std::max(area.left(), area.right() - width())));
    }
    arrowX_ = std::clamp(anchorTop.x() - origin.x(), arrowHeight * 2, width() - arrowHeight * 2);
    move(origin);
    show();
    label_->setFocus(Qt::PopupFocusReason);
}

void ErrorPopover::paintEvent(QPaintEvent*) {
    QPainter painter(this);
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
