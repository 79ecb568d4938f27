// SPDX-License-Identifier: MIT
#pragma once

#include <QAbstractButton>
#include <QWidget>

#include "falbrin/app/SplitModel.hpp"

namespace falbrin::app {

class ActivityIndicator;
class DeviceButton;
class Label;
class OutlineOverlay;
class Panel;
class RemoveKey;

/// The top block of the channels pane: the loaded master's name, folder and "BWF" badge, its four
/// metrics, and the keys that load another file or remove this one.
class SourcePane : public QWidget {
    Q_OBJECT

public:
    SourcePane(SplitModel& model, QWidget* parent = nullptr);

    /// Redraws from the model; `dropTarget` is true while a file drag hovers over the window.
    void refresh(bool dropTarget);

    /// True when the drop highlight is shown: a hovering drag while neither loading nor exporting.
    [[nodiscard]] bool isHighlighted() const noexcept { return highlighted_; }

    // Parts, for tests and for the shell's screenshots.
    [[nodiscard]] Label& title() const noexcept { return *title_; }
    [[nodiscard]] Label& folder() const noexcept { return *folder_; }
    [[nodiscard]] QWidget& badge() const noexcept { return *badge_; }
    [[nodiscard]] QWidget& spinner() const noexcept;
    [[nodiscard]] QAbstractButton& removeKey() const noexcept;
    [[nodiscard]] DeviceButton& chooseKey() const noexcept { return *choose_; }
    [[nodiscard]] Label& metricValue(int index) const noexcept {
        return *metricValues_[static_cast<std::size_t>(index)];
    }
    [[nodiscard]] Panel& header() const noexcept { return *header_; }
    [[nodiscard]] const OutlineOverlay& outline() const noexcept { return *outline_; }

private:
    SplitModel& model_;
    Panel* header_;
    Label* title_;
    QWidget* badge_;
    Label* folder_;
    ActivityIndicator* spinner_;
    RemoveKey* remove_;
    DeviceButton* choose_;
    std::array<Label*, 4> metricTitles_{};
    std::array<Label*, 4> metricValues_{};
    OutlineOverlay* outline_;
    bool highlighted_ = false;
};

}  // namespace falbrin::app
