// SPDX-License-Identifier: MIT
#include "ChannelPanel.hpp"

#include <algorithm>
#include <cmath>

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "Fonts.hpp"
#include "Ink.hpp"
#include "OrderSelector.hpp"
#include "SourcePane.hpp"
#include "Widgets.hpp"

namespace falbrin::app {

namespace {

constexpr int cellMargin = 9;    // left and right of a cell's texts
constexpr int panelMargin = 10;  // left and right of the panel's content

QFont numberFont() { return systemFont(11, QFont::Medium, FontDesign::monospaced); }
QFont channelFont() { return systemFont(22, QFont::DemiBold, FontDesign::monospaced); }
QFont suffixFont() { return systemFont(11, QFont::Normal, FontDesign::monospaced); }

QString rawText(Channel channel) {
    return QString::fromUtf8(channel.rawValue().data(), static_cast<qsizetype>(channel.rawValue().size()));
}

QString suffixText(Channel channel) { return QLatin1Char('.') + rawText(channel) + QStringLiteral(".wav"); }

/// The layout a source is shown in: its own, or 5.1's before there is one.
Layout shownLayout(const std::optional<AudioDescriptor>& source) {
    return source ? source->layout : Layout(Layout::fivePointOne);
}

}  // namespace

ChannelCell::ChannelCell(int position, QWidget* parent) : QWidget(parent), position_(position) {
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(cellMargin, 6, cellMargin, 6);
    stack->setSpacing(1);
    number_ = new Label(numberFont(), Ink::legend, this);
    number_->setText(QString::asprintf("%02d", position + 1));
    number_->setElideMode(Qt::ElideRight);
    stack->addWidget(number_);
    stack->addStretch(1);
    stack->addSpacing(1);
    channel_ = new Label(channelFont(), Ink::idle, this);
    channel_->setElideMode(Qt::ElideRight);
    stack->addWidget(channel_);
    suffix_ = new Label(suffixFont(), Ink::legend, this);
    suffix_->setElideMode(Qt::ElideRight);
    stack->addWidget(suffix_);
    for (Label* label : {number_, channel_, suffix_}) {
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    }
    display(std::nullopt);
}

int ChannelCell::minimumWidthFor(Channel channel) {
    const double channelWidth = QFontMetricsF(channelFont()).horizontalAdvance(rawText(channel));
    const double suffixWidth = QFontMetricsF(suffixFont()).horizontalAdvance(suffixText(channel));
    return static_cast<int>(std::ceil(std::max(channelWidth, suffixWidth))) + 2 * cellMargin;
}

void ChannelCell::display(std::optional<Channel> channel, bool namesFile) {
    if (channel) {
        const QString raw = rawText(*channel);
        channel_->setText(raw);
        channel_->setColor(Ink::signal);
        suffix_->setText(namesFile ? suffixText(*channel) : QStringLiteral(" "));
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
    for (std::size_t i = 0; i < cells_.size(); ++i) {
        if (i >= 1) {
            auto* rule = new Panel(Ink::grid, this);
            rule->setFixedWidth(1);
            rule->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
            row->addWidget(rule);
            rules_[i - 1] = rule;
        }
        cells_[i] = new ChannelCell(static_cast<int>(i), this);
        row->addWidget(cells_[i], 1);
    }
    display(std::nullopt, Layout::fivePointOne, true);
}

int ChannelDisplay::minimumWidthFor(Layout layout) {
    // Every cell gets an equal share, so each must be as wide as the widest needs.
    int widest = 0;
    for (const Channel channel : layout.channels()) {
        widest = std::max(widest, ChannelCell::minimumWidthFor(channel));
    }
    const int cells = layout.channelCount();
    return cells * widest + (cells - 1);
}

void ChannelDisplay::display(const std::optional<ChannelOrder>& order, Layout layout, bool namesFiles) {
    const int cells = std::min(layout.channelCount(), mostCells);
    if (cells != cellCount_) {
        cellCount_ = cells;
        for (int i = 0; i < mostCells; ++i) {
            cells_[static_cast<std::size_t>(i)]->setVisible(i < cells);
            if (i >= 1) {
                rules_[static_cast<std::size_t>(i - 1)]->setVisible(i < cells);
            }
        }
        setMinimumWidth(minimumWidthFor(layout));
    }
    for (std::size_t i = 0; i < static_cast<std::size_t>(cells); ++i) {
        std::optional<Channel> channel;
        if (order && i < order->size()) {
            channel = (*order)[i];
        }
        cells_[i]->display(channel, namesFiles);
    }
}

void ChannelDisplay::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Ink::screen);
}

ChannelPanel::ChannelPanel(SplitModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(panelMargin, 9, panelMargin, 8);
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

int ChannelPanel::minimumWidthFor(const std::optional<AudioDescriptor>& source) {
    return ChannelDisplay::minimumWidthFor(shownLayout(source)) + 2 * panelMargin;
}

void ChannelPanel::refresh(bool dropTarget) {
    const auto& descriptor = model_.descriptor();
    const Layout layout = shownLayout(descriptor);
    source_->refresh(dropTarget);
    selector_->setSourceLayout(layout);
    // Mono and stereo have one order each: nothing to choose.
    selector_->setEnabled(descriptor.has_value() && layout.offersOrderChoice() && !model_.isLoading() &&
                          !model_.isExporting());
    selector_->refresh();
    // A mono file is not split: its one cell names no output file.
    display_->display(model_.order(), layout, !model_.exportNote());
}

}  // namespace falbrin::app
