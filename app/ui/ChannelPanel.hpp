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
    /// Shows `channel` (or none) and, when `namesFile`, the suffix of the file export writes for it.
    void display(std::optional<Channel> channel, bool namesFile = true);
    /// The narrowest cell that shows `channel` and its file's suffix whole.
    [[nodiscard]] static int minimumWidthFor(Channel channel);

    [[nodiscard]] Label& number() const noexcept { return *number_; }
    [[nodiscard]] Label& channel() const noexcept { return *channel_; }
    [[nodiscard]] Label& suffix() const noexcept { return *suffix_; }

private:
    int position_;
    Label* number_;
    Label* channel_;
    Label* suffix_;
};

/// The dark channel screen: one cell per channel of the layout (six before a file is loaded)
/// separated by 1-wide rules, at least 69 high and otherwise as tall as the panel leaves it, and at
/// least as wide as its cells need to show their channels and suffixes whole.
class ChannelDisplay final : public QWidget {
    Q_OBJECT

public:
    static constexpr int mostCells = 8;

    explicit ChannelDisplay(QWidget* parent = nullptr);
    /// Shows `layout`'s positions, each with its channel of `order` (or none) and, when `namesFiles`,
    /// the suffix of its output file.
    void display(const std::optional<ChannelOrder>& order, Layout layout, bool namesFiles);
    /// The positions on display.
    [[nodiscard]] int cellCount() const noexcept { return cellCount_; }
    [[nodiscard]] ChannelCell& cell(int position) const noexcept { return *cells_[static_cast<std::size_t>(position)]; }
    /// The narrowest display that shows every cell of `layout` whole.
    [[nodiscard]] static int minimumWidthFor(Layout layout);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::array<ChannelCell*, mostCells> cells_{};
    std::array<QWidget*, mostCells - 1> rules_{};  // rule i stands before cell i + 1
    int cellCount_ = 0;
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

    /// The narrowest panel whose channel display shows every cell of the source's layout whole; the
    /// layout before a file is loaded is 5.1's.
    [[nodiscard]] static int minimumWidthFor(const std::optional<AudioDescriptor>& source);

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
