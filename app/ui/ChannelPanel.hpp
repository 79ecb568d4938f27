// SPDX-License-Identifier: MIT
#pragma once

#include <array>

#include <QWidget>

#include "falbrin/app/SplitModel.hpp"

namespace falbrin::app {

class Label;
class OrderSelector;
class SourcePane;

/// One input position of the channel display: its number at the top, the channel it carries and
/// the output file's name suffix at the bottom.
class ChannelCell final : public QWidget {
    Q_OBJECT

public:
    ChannelCell(int position, QWidget* parent);
    void display(std::optional<Channel> channel);

    [[nodiscard]] Label& number() const noexcept { return *number_; }
    [[nodiscard]] Label& channel() const noexcept { return *channel_; }
    [[nodiscard]] Label& suffix() const noexcept { return *suffix_; }

private:
    int position_;
    Label* number_;
    Label* channel_;
    Label* suffix_;
};

/// The dark channel screen: six cells separated by 1-wide rules, at least 69 high and otherwise as
/// tall as the panel leaves it.
class ChannelDisplay final : public QWidget {
    Q_OBJECT

public:
    explicit ChannelDisplay(QWidget* parent = nullptr);
    void display(const std::optional<ChannelOrder>& order);
    [[nodiscard]] ChannelCell& cell(int position) const noexcept { return *cells_[static_cast<std::size_t>(position)]; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::array<ChannelCell*, 6> cells_{};
};

/// The channels pane: the source pane, the order row and the channel display.
class ChannelPanel final : public QWidget {
    Q_OBJECT

public:
    /// What refresh reads: the source and its loading, the keys held while exporting, the preset
    /// and the order the two give.
    static constexpr ChangeSet shownProperties = ChangeSet(ModelProperty::descriptor) | ModelProperty::choice |
                                                 ModelProperty::isLoading | ModelProperty::isExporting;

    ChannelPanel(SplitModel& model, QWidget* parent = nullptr);

    /// Redraws from the model; `dropTarget` is the window's drag-hover flag.
    void refresh(bool dropTarget);

    [[nodiscard]] SourcePane& source() const noexcept { return *source_; }
    [[nodiscard]] OrderSelector& selector() const noexcept { return *selector_; }
    [[nodiscard]] ChannelDisplay& display() const noexcept { return *display_; }

private:
    SplitModel& model_;
    SourcePane* source_;
    OrderSelector* selector_;
    ChannelDisplay* display_;
};

}  // namespace falbrin::app
