// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <vector>

#include <QAbstractButton>
#include <QWidget>

#include "falbrin/app/OrderChoice.hpp"
#include "falbrin/core/Layout.hpp"

namespace falbrin::app {

class OrderSelector;

/// One segment of the order selector: a 53 × 22 box for one preset.
class OrderSegment final : public QAbstractButton {
    Q_OBJECT

public:
    OrderSegment(OrderSelector& selector, OrderChoice choice);
    [[nodiscard]] OrderChoice choice() const noexcept { return choice_; }
    [[nodiscard]] QSize sizeHint() const override { return {53, 22}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    /// The checked state mirrors the selection (for accessibility); a click never toggles it.
    void nextCheckState() override {}

private:
    OrderSelector& selector_;
    OrderChoice choice_;
};

/// The switch of the channel-order presets a layout offers: 自动 and the layout's fixed presets
/// (SMPTE, Film for 5.1 and 7.1; SMPTE alone for mono and stereo), each segment's tooltip its order
/// in that layout. Clicks select a preset; the left and right arrow keys select the neighbour of
/// the focused segment (clamped, no wrap-around) and move the focus with it. Nothing happens while
/// the selector is disabled.
class OrderSelector final : public QWidget {
    Q_OBJECT

public:
    /// `read` gives the bound selection; `write` stores a new one.
    OrderSelector(std::function<OrderChoice()> read, std::function<void(OrderChoice)> write, QWidget* parent = nullptr);

    [[nodiscard]] OrderChoice selection() const { return read_(); }
    /// The segment with keyboard focus, if any.
    [[nodiscard]] std::optional<OrderChoice> focus() const noexcept { return focus_; }
    /// Focuses the segment of `choice`, or clears the focus with none.
    void setFocusChoice(std::optional<OrderChoice> choice);

    [[nodiscard]] OrderSegment& segment(OrderChoice choice) const noexcept {
        return *segments_[static_cast<std::size_t>(choice.value())];
    }

    /// Shows the segments `layout` offers, with their tooltips for it; 5.1's until told otherwise.
    void setSourceLayout(Layout layout);
    [[nodiscard]] Layout sourceLayout() const noexcept { return layout_; }
    /// The presets on offer, left to right.
    [[nodiscard]] const std::vector<OrderChoice>& offered() const noexcept { return offered_; }

    /// Redraws after the selection changed elsewhere.
    void refresh();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    friend class OrderSegment;
    void activate(OrderChoice choice);
    void move(OrderChoice from, int step);

    std::function<OrderChoice()> read_;
    std::function<void(OrderChoice)> write_;
    std::optional<OrderChoice> focus_;
    std::array<OrderSegment*, OrderChoice::count> segments_{};
    Layout layout_ = Layout::fivePointOne;
    std::vector<OrderChoice> offered_;  // empty until the constructor's setSourceLayout
};

}  // namespace falbrin::app
