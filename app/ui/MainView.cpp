// SPDX-License-Identifier: MIT
#include "MainView.hpp"

#include <algorithm>
#include <vector>

#include <QApplication>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QPainter>
#include <QUrl>
#include <QVBoxLayout>

#include "ChannelPanel.hpp"
#include "FileRadarPanel.hpp"
#include "Footer.hpp"
#include "Ink.hpp"
#include "MimeDroppedItems.hpp"
#include "Widgets.hpp"

namespace falbrin::app {
MainView::MainView(SplitModel& model, SettingsStore& settings, QWidget* parent)
    : QWidget(parent), model_(model), settings_(settings) {
    setAcceptDrops(true);
    setMinimumSize(minimumContentSize);
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText, Ink::text);
    colours.setColor(QPalette::Text, Ink::text);
    colours.setColor(QPalette::Window, Ink::surface);
    setPalette(colours);

    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    footer_ = new Footer(
        model_, [this](bool show) { setShowError(show); }, this);
    stack->addWidget(footer_);
    shownPane_ = model_.pane();
    rebuildPane();
    subscription_ = model_.subscribe([this](ChangeSet changed) { apply({changed}); });
    refresh();
    // The window opens with no key focused (Qt would focus the first one, without a ring until
    // now, and Space would act on it); the first Tab shows where the focus is.
    setFocus(Qt::OtherFocusReason);
}

MainView::~MainView() { subscription_.reset(); }

void MainView::rebuildPane() {
    auto* stack = static_cast<QVBoxLayout*>(layout());
    if (content_ != nullptr) {
        // The old pane may be the sender of the click that switched panes: let it finish first.
        stack->removeWidget(content_);
        content_->hide();
        content_->deleteLater();
    }
    channels_ = nullptr;
    radar_ = nullptr;
    radarOutline_ = nullptr;
    // Every pane of allSplitPanes has its case here; the footer makes its key from the same list.
    switch (shownPane_) {
    case SplitPane::channels:
        channels_ = new ChannelPanel(model_, this);
        content_ = channels_;
        break;
    case SplitPane::radar: {
        content_ = new QWidget(this);
        auto* padding = new QVBoxLayout(content_);
        padding->setContentsMargins(9, 9, 9, 9);
        radar_ = new FileRadarPanel(model_, settings_, content_);
        padding->addWidget(radar_);
        radarOutline_ = new OutlineOverlay(content_, 2, Qt::transparent);
        break;
    }
    }
    stack->insertWidget(0, content_, 1);
    content_->show();
}

std::vector<QWidget*> MainView::focusStops() const {
    std::vector<QWidget*> stops;
    for (QWidget* part : {content_, static_cast<QWidget*>(footer_)}) {
        // findChildren lists each part's widgets in the order they were made, which is the order
        // they are laid out in.
        for (QWidget* widget : part->findChildren<QWidget*>()) {
            if ((widget->focusPolicy() & Qt::TabFocus) != 0 && widget->isVisible() && widget->isEnabled()) {
                stops.push_back(widget);
            }
        }
    }
    return stops;
}

bool MainView::focusNextPrevChild(bool next) {
    // Tab follows the eye: the pane's controls, then the footer's, and round. Qt's own chain puts a
    // rebuilt pane after the footer.
    const std::vector<QWidget*> stops = focusStops();
    if (stops.empty()) {
        return QWidget::focusNextPrevChild(next);
    }
    const auto count = static_cast<std::ptrdiff_t>(stops.size());
    const auto current = std::find(stops.begin(), stops.end(), QApplication::focusWidget()) - stops.begin();
    std::ptrdiff_t target = next ? 0 : count - 1;
    if (current < count) {
        target = (current + (next ? 1 : count - 1)) % count;
    }
    stops[static_cast<std::size_t>(target)]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

void MainView::refresh() { apply({ChangeSet::all(), true, true}); }

void MainView::apply(Update update) {
    if (model_.pane() != shownPane_) {
        shownPane_ = model_.pane();
        rebuildPane();
        update = {ChangeSet::all(), true, true};
    }
    if (!model_.error() && showError_) {
        showError_ = false;
        update.showError = true;
    }
    if (update.model.intersects(ChangeSet(ModelProperty::descriptor))) {
        // A layout of many channels (7.1's eight cells) may need a wider window than the default
        // minimum; the window grows to it, and either pane keeps it, so that switching panes does
        // not resize the window.
        setMinimumSize(std::max(minimumContentSize.width(), ChannelPanel::minimumWidthFor(model_.descriptor())),
                       minimumContentSize.height());
    }
    // Each part only for what it shows, so that an export's progress reaches the footer alone.
    if (channels_ != nullptr && (update.dropTarget || update.model.intersects(ChannelPanel::shownProperties))) {
        channels_->refresh(dropTarget_);
    }
    if (radar_ != nullptr) {
        if (update.model.intersects(FileRadarPanel::shownProperties)) {
            radar_->refresh();
        }
        if (update.dropTarget) {
            radarOutline_->setOutline(2, dropTarget_ ? QColor(Ink::selection) : QColor(Qt::transparent));
        }
    }
    if (update.showError || update.model.intersects(Footer::shownProperties)) {
        footer_->refresh(showError_);
    }
}

void MainView::setShowError(bool show) {
    if (show != showError_) {
        showError_ = show;
        apply({.model = {}, .showError = true});
    }
}

void MainView::setDropTarget(bool hovering) {
    if (hovering != dropTarget_) {
        dropTarget_ = hovering;
        apply({.model = {}, .dropTarget = true});
    }
}

void MainView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Ink::surface);
}

bool MainView::dragEntered(const QMimeData* mime) {
    const bool files = mime != nullptr && carriesFileReferences(*mime);
    if (files) {
        setDropTarget(true);
    }
    return files;
}

void MainView::dragLeft() { setDropTarget(false); }

bool MainView::dropped(const QMimeData* mime) {
    setDropTarget(false);
    return model_.receiveDrop(mime != nullptr ? droppedItems(*mime) : DroppedItems{});
}

void MainView::dragEnterEvent(QDragEnterEvent* event) {
    if (dragEntered(event->mimeData())) {
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

void MainView::dragMoveEvent(QDragMoveEvent* event) {
    if (event->mimeData() != nullptr && carriesFileReferences(*event->mimeData())) {
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

void MainView::dragLeaveEvent(QDragLeaveEvent* event) {
    dragLeft();
    event->accept();
}

void MainView::dropEvent(QDropEvent* event) {
    if (dropped(event->mimeData())) {
        event->acceptProposedAction();
    } else {
        event->setDropAction(Qt::IgnoreAction);
        event->ignore();
    }
}

}  // namespace falbrin::app
