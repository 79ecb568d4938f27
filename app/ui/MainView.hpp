// SPDX-License-Identifier: MIT
#pragma once

#include <vector>

#include <QWidget>

class QMimeData;

#include "falbrin/app/SettingsStore.hpp"
#include "falbrin/app/SplitModel.hpp"

namespace falbrin::app {

class ChannelPanel;
class FileRadarPanel;
class Footer;
class OutlineOverlay;

/// The window's content: the channels pane or the radar pane above the footer, and the drop
/// target for files dragged anywhere onto the window. It keeps only the drag-hover and error
/// popover flags; everything else is read from the model when the model announces a change, by
/// the parts that show a property that changed.
class MainView final : public QWidget {
    Q_OBJECT

public:
    /// The smallest content; a source whose channel cells need more width raises the minimum width.
    static constexpr QSize minimumContentSize{480, 248};

    MainView(SplitModel& model, SettingsStore& settings, QWidget* parent = nullptr);
    ~MainView() override;

    [[nodiscard]] bool dropTarget() const noexcept { return dropTarget_; }
    [[nodiscard]] bool showError() const noexcept { return showError_; }
    void setShowError(bool show);

    /// Drag handling of the whole window, also for drags over parts outside this view (a menu bar).
    /// `dragEntered` returns whether the drag is taken; `dropped` returns the model's answer.
    bool dragEntered(const QMimeData* mime);
    void dragLeft();
    bool dropped(const QMimeData* mime);

    /// Redraws everything from the model.
    void refresh();

    /// The pane on display; exactly one of the two is present.
    [[nodiscard]] ChannelPanel* channelPanel() const noexcept { return channels_; }
    [[nodiscard]] FileRadarPanel* radarPanel() const noexcept { return radar_; }
    [[nodiscard]] Footer& footer() const noexcept { return *footer_; }
    /// The 2-wide outline around the radar pane that shows a hovering drag.
    [[nodiscard]] OutlineOverlay* radarDropOutline() const noexcept { return radarOutline_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    /// What is to be shown anew: model properties and the view's own two flags.
    struct Update {
        ChangeSet model;
        bool dropTarget = false;
        bool showError = false;
    };
    /// Rebuilds the pane if the model shows another and refreshes each part that shows something
    /// in `update`; a rebuilt pane is filled whole.
    void apply(Update update);
    void setDropTarget(bool hovering);
    void rebuildPane();
    /// The controls Tab visits, in visual order: the pane's, then the footer's.
    [[nodiscard]] std::vector<QWidget*> focusStops() const;

    SplitModel& model_;
    SettingsStore& settings_;
    Subscription subscription_;
    bool dropTarget_ = false;
    bool showError_ = false;
    SplitPane shownPane_ = SplitPane::channels;
    QWidget* content_ = nullptr;
    ChannelPanel* channels_ = nullptr;
    FileRadarPanel* radar_ = nullptr;
    OutlineOverlay* radarOutline_ = nullptr;
    Footer* footer_;
};

}  // namespace falbrin::app
