// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <functional>

#include <QPointer>
#include <QWidget>

#include "ErrorPopover.hpp"

#include "falbrin/app/SplitModel.hpp"

class QAbstractButton;

namespace falbrin::app {

class DeviceButton;
class ErrorKey;
class ErrorPopover;
class Label;
class PaneKey;
class ProgressStrip;

/// The band along the bottom of the window: the pane switch, the status (or the error key with
/// its popover), the reveal key and the export or cancel key, under a thin export progress strip.
class Footer final : public QWidget {
    Q_OBJECT

public:
    /// `showError` is the window's popover flag: read and written through the two functions.
    /// What refresh reads: the status sentence and its icon follow nearly every property (the state
    /// label, the analysis, the preset), the keys the pane, the error, the result and the export.
    static constexpr ChangeSet shownProperties = ChangeSet::all();

    Footer(SplitModel& model, std::function<void(bool)> setShowError, QWidget* parent = nullptr);

    void refresh(bool showError);

    [[nodiscard]] QAbstractButton& paneKey(SplitPane pane) const noexcept;
    [[nodiscard]] Label& noticeLabel() const noexcept { return *notice_; }
    [[nodiscard]] QAbstractButton& errorKey() const noexcept;
    [[nodiscard]] DeviceButton& revealKey() const noexcept { return *reveal_; }
    [[nodiscard]] DeviceButton& exportKey() const noexcept { return *export_; }
    [[nodiscard]] DeviceButton& cancelKey() const noexcept { return *cancel_; }
    [[nodiscard]] QWidget& progressStrip() const noexcept;
    /// The open error popover, if any.
    [[nodiscard]] ErrorPopover* popover() const noexcept { return popover_.data(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    SplitModel& model_;
    std::function<void(bool)> setShowError_;
    std::array<PaneKey*, allSplitPanes.size()> paneKeys_{};  // in the order of allSplitPanes
    ErrorKey* errorKey_;
    Label* notice_;
    DeviceButton* reveal_;
    DeviceButton* export_;
    DeviceButton* cancel_;
    ProgressStrip* strip_;
    QPointer<ErrorPopover> popover_;
};

}  // namespace falbrin::app
