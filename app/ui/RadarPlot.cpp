// SPDX-License-Identifier: MIT
#include "RadarPlot.hpp"

#include <algorithm>

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "DeviceButton.hpp"
#include "DiscLayout.hpp"
#include "Fonts.hpp"
#include "Ink.hpp"
#include "Painting.hpp"
#include "RadarDisc.hpp"
#include "Widgets.hpp"

namespace falbrin::app {

RadarProgressBar::RadarProgressBar(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setMaximumWidth(125);
    setFixedHeight(6);
    setAccessibleName(QStringLiteral("分析进度"));
}

void RadarProgressBar::setPercent(int percent) {
    percent = std::clamp(percent, 0, 100);
    if (percent != percent_) {
        percent_ = percent;
        update();
    }
}

void RadarProgressBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Ink::raised);
    painter.fillRect(QRectF(0, 0, width() * percent_ / 100.0, height()), Ink::active);
    strokeInside(painter, rect(), 1, Ink::edge);
}

RadarPlot::RadarPlot(QWidget* parent) : QWidget(parent) {
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover, true);

    disc_ = new RadarDiscView(this);

    stateBox_ = new QWidget(this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(10, 10, 10, 10);
    outer->addWidget(stateBox_, 0, Qt::AlignCenter);
    auto* stack = new QVBoxLayout(stateBox_);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(8);
    bar_ = new RadarProgressBar(stateBox_);
    bar_->setMinimumWidth(125);
    stack->addWidget(bar_, 0, Qt::AlignHCenter);
    text_ = new Label(systemFont(12), Ink::text, stateBox_);
    text_->setMaxLines(4);
    text_->setAlignment(Qt::AlignCenter);
    text_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);  // as tall as its lines wrap to
    stack->addWidget(text_, 0, Qt::AlignHCenter);
    key_ = new DeviceButton(false, stateBox_);
    stack->addWidget(key_, 0, Qt::AlignHCenter);

    note_ = new Panel(Ink::surface, this);
    auto* noteRow = new QHBoxLayout(note_);
    noteRow->setContentsMargins(4, 4, 4, 4);
    noteText_ = new Label(systemFont(11, QFont::Medium), Ink::text, note_);
    noteText_->setText(QStringLiteral("片长不足短时窗口"));
    noteRow->addWidget(noteText_);
    note_->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    note_->hide();

    // The outline sits above everything else and is neither hit-testable nor accessible.
    new OutlineOverlay(this, 1, QColor(0, 0, 0));
    showState();
}

void RadarPlot::showState() {
    showingDisc_ = false;
    disc_->hide();
    note_->hide();
    stateBox_->show();
}

void RadarPlot::showDisc(bool hasShortTerm) {
    showingDisc_ = true;
    stateBox_->hide();
    disc_->show();
    note_->setVisible(!hasShortTerm);
    placeNote();
}

void RadarPlot::placeNote() {
    note_->adjustSize();
    note_->move((width() - note_->width()) / 2, (height() - note_->height()) / 2);
    note_->raise();
    for (QObject* child : children()) {
        if (auto* overlay = qobject_cast<OutlineOverlay*>(child)) {
            overlay->raise();
        }
    }
}

void RadarPlot::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Ink::surface);
}

void RadarPlot::resizeEvent(QResizeEvent* event) {
    disc_->setGeometry(rect());
    placeNote();
    QWidget::resizeEvent(event);
}

void RadarPlot::mouseMoveEvent(QMouseEvent* event) {
    if (showingDisc_ && onHover) {
        onHover(DiscLayout::fitting(QSizeF(size())).column(event->position(), FileRadar::columnCount));
    }
    QWidget::mouseMoveEvent(event);
}

void RadarPlot::leaveEvent(QEvent* event) {
    if (onHover) {
        onHover(std::nullopt);
    }
    QWidget::leaveEvent(event);
}

}  // namespace falbrin::app
