// SPDX-License-Identifier: MIT
#include "OrderSelector.hpp"

#include <algorithm>

#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>

#include "Fonts.hpp"
#include "Ink.hpp"
#include "Painting.hpp"
#include "StatusText.hpp"

namespace falbrin::app {

namespace {

constexpr int segmentWidth = 53;
constexpr int segmentHeight = 22;
constexpr int gap = 1;  // the frame's edge colour shows between the segments and around them

// Every segment, the gaps between them and the frame: 163 points for three presets.
constexpr int selectorWidth(std::size_t segments) { return static_cast<int>(segments) * (segmentWidth + gap) + gap; }

}  // namespace

OrderSegment::OrderSegment(OrderSelector& selector, OrderChoice choice)
    : QAbstractButton(&selector), selector_(selector), choice_(choice) {
    setFixedSize(segmentWidth, segmentHeight);
    setFocusPolicy(Qt::TabFocus);
    setText(choiceLabel(choice));
    setCheckable(true);
    connect(this, &QAbstractButton::clicked, this, [this] { selector_.activate(choice_); });
}

void OrderSegment::paintEvent(QPaintEvent*) {
    const bool selected = selector_.selection() == choice_;
    const bool enabled = isEnabled();
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    QColor face = Ink::surface;
    if (selected) {
        face = enabled ? QColor(Ink::selection) : QColor(Ink::raised);
    }
    painter.fillRect(rect(), face);
    painter.setFont(systemFont(12, selected ? QFont::DemiBold : QFont::Normal));
    painter.setPen(enabled ? QColor(Ink::text) : QColor(Ink::edge));
    painter.drawText(rect(), Qt::AlignCenter, text());
    if (selector_.focus() == choice_) {
        strokeInside(painter, rect(), 2, Ink::text);
    }
}

void OrderSegment::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Left:
        selector_.move(choice_, -1);
        break;
    case Qt::Key_Right:
        selector_.move(choice_, +1);
        break;
    case Qt::Key_Up:
    case Qt::Key_Down:
        break;  // a move command in neither direction changes nothing
    default:
        QAbstractButton::keyPressEvent(event);
        return;
    }
    event->accept();
}

void OrderSegment::focusInEvent(QFocusEvent* event) {
    selector_.focus_ = choice_;
    selector_.refresh();
    QAbstractButton::focusInEvent(event);
}

void OrderSegment::focusOutEvent(QFocusEvent* event) {
    if (selector_.focus_ == choice_) {
        selector_.focus_.reset();
        selector_.refresh();
    }
    QAbstractButton::focusOutEvent(event);
}

OrderSelector::OrderSelector(std::function<OrderChoice()> read, std::function<void(OrderChoice)> write, QWidget* parent)
    : QWidget(parent), read_(std::move(read)), write_(std::move(write)) {
    setAccessibleName(QStringLiteral("输入声道顺序"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(gap, gap, gap, gap);
    row->setSpacing(gap);
    for (const OrderChoice choice : OrderChoice::allCases()) {
        auto* segment = new OrderSegment(*this, choice);
        segments_[static_cast<std::size_t>(choice.value())] = segment;
        row->addWidget(segment);
    }
    setSourceLayout(Layout::fivePointOne);
}

void OrderSelector::setSourceLayout(Layout layout) {
    if (layout == layout_ && !offered_.empty()) {
        return;
    }
    layout_ = layout;
    offered_ = {OrderChoice::automatic};
    for (const OrderPreset preset : layout.fixedPresets()) {
        offered_.emplace_back(preset);
    }
    for (OrderSegment* segment : segments_) {
        const bool shown = std::ranges::find(offered_, segment->choice()) != offered_.end();
        const QString help = QString::fromStdString(segment->choice().help(layout));
        segment->setToolTip(help);
        segment->setAccessibleDescription(help);
        if (!shown && focus_ == segment->choice()) {
            setFocusChoice(std::nullopt);
        }
        segment->setVisible(shown);
    }
    setFixedSize(selectorWidth(offered_.size()), segmentHeight + 2 * gap);
    refresh();
}

void OrderSelector::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Ink::edge);
}

void OrderSelector::refresh() {
    const OrderChoice selected = selection();
    for (OrderSegment* segment : segments_) {
        segment->setChecked(segment->choice() == selected);
        segment->update();
    }
}

void OrderSelector::setFocusChoice(std::optional<OrderChoice> choice) {
    if (!choice) {
        if (focus_) {
            segment(*focus_).clearFocus();
        }
        focus_.reset();
        refresh();
        return;
    }
    segment(*choice).setFocus(Qt::TabFocusReason);
    focus_ = choice;
    refresh();
}

void OrderSelector::activate(OrderChoice choice) {
    if (!isEnabled()) {
        return;
    }
    write_(choice);
    refresh();
}

void OrderSelector::move(OrderChoice from, int step) {
    if (!isEnabled()) {
        return;
    }
    const auto at = std::ranges::find(offered_, from);
    if (at == offered_.end()) {
        return;
    }
    const int index =
        std::clamp(static_cast<int>(at - offered_.begin()) + step, 0, static_cast<int>(offered_.size()) - 1);
    const OrderChoice target = offered_[static_cast<std::size_t>(index)];
    write_(target);
    setFocusChoice(target);
}

}  // namespace falbrin::app
