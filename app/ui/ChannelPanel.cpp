// SPDX-License-Identifier: MIT
#include "ChannelPanel.hpp"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "Fonts.hpp"
#include "Ink.hpp"
#include "OrderSelector.hpp"
#include "SourcePane.hpp"
#include "Widgets.hpp"

namespace falbrin::app {

ChannelCell::ChannelCell(int position, QWidget* parent) : QWidget(parent), position_(position) {
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(9, 6, 9, 6);
    stack->setSpacing(1);
    number_ = new Label(systemFont(11, QFont::Medium, FontDesign::monospaced), Ink::legend, this);
    number_->setText(QString::asprintf("%02d", position + 1));
    number_->setElideMode(Qt::ElideRight);
    stack->addWidget(number_);
    stack->addStretch(1);
    stack->addSpacing(1);
    channel_ = new Label(systemFont(22, QFont::DemiBold, FontDesign::monospaced), Ink::idle, this);
    channel_->setElideMode(Qt::ElideRight);
    stack->addWidget(channel_);
    suffix_ = new Label(systemFont(11, QFont::Normal, FontDesign::monospaced), Ink::legend, this);
    suffix_->setElideMode(Qt::ElideRight);
    stack->addWidget(suffix_);
    for (Label* label : {number_, channel_, suffix_}) {
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    }
    display(std::nullopt);
}

void ChannelCell::display(std::optional<Channel> channel) {
    if (channel) {
        const QString raw =
            QString::fromUtf8(channel->rawValue().data(), static_cast<qsizetype>(channel->rawValue().size()));
        channel_->setText(raw);
        channel_->setColor(Ink::signal);
        suffix_->setText(QLatin1Char('.') + raw + QStringLiteral(".wav"));
        setAccessibleName(QStringLiteral("输入 %1：").arg(position_ + 1) + raw);
    } else {
        channel_->setText(QStringLiteral("—"));
        channel_->setColor(Ink::idle);
        suffix_->setText(QStringLiteral(" "));
        setAccessibleName(QStringLiteral("输入 %1：未分配").arg(position_ + 1));
    }
}

ChannelDisplay::ChannelDisplay(QWidget* parent) : QWidget(parent) {
    setMinimumHeight(69);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    for (int i = 0; i < 6; ++i) {
        if (i >= 1) {
            auto* rule = new Panel(Ink::grid, this);
            rule->setFixedWidth(1);
            rule->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
            row->addWidget(rule);
        }
        cells_[static_cast<std::size_t>(i)] = new ChannelCell(i, this);
        row->addWidget(cells_[static_cast<std::size_t>(i)], 1);
    }
}

void ChannelDisplay::display(const std::optional<ChannelOrder>& order) {
    for (std::size_t i = 0; i < cells_.size(); ++i) {
        std::optional<Channel> channel;
        if (order && i < order->size()) {
            channel = (*order)[i];
        }
        cells_[i]->display(channel);
    }
}

void ChannelDisplay::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Ink::screen);
}

ChannelPanel::ChannelPanel(SplitModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(10, 9, 10, 8);
    stack->setSpacing(7);
    source_ = new SourcePane(model, this);
    stack->addWidget(source_);

    auto* orderRow = new QHBoxLayout;
    orderRow->setContentsMargins(0, 0, 0, 0);
    auto* title = new Label(systemFont(13, QFont::DemiBold), Ink::text, this);
    title->setText(QStringLiteral("输入声道顺序"));
    orderRow->addWidget(title);
    orderRow->addStretch(1);
    selector_ = new OrderSelector([this] { return model_.choice(); },
                                  [this](OrderChoice choice) { model_.setChoice(choice); }, this);
    orderRow->addWidget(selector_);
    stack->addLayout(orderRow);

    display_ = new ChannelDisplay(this);
    stack->addWidget(display_, 1);
    refresh(false);
}

void ChannelPanel::refresh(bool dropTarget) {
    source_->refresh(dropTarget);
    selector_->setEnabled(model_.descriptor().has_value() && !model_.isLoading() && !model_.isExporting());
    selector_->refresh();
    display_->display(model_.order());
}

}  // namespace falbrin::app
