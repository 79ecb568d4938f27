// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <optional>

#include <QWidget>

namespace falbrin::app {

class DeviceButton;
class Label;
class Panel;
class RadarDiscView;

/// A linear progress bar of a whole percent, tinted amber.
class RadarProgressBar final : public QWidget {
    Q_OBJECT

public:
    explicit RadarProgressBar(QWidget* parent = nullptr);
    void setPercent(int percent);
    [[nodiscard]] int percent() const noexcept { return percent_; }
    [[nodiscard]] QSize sizeHint() const override { return {125, 6}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int percent_ = 0;
};

/// The radar pane's plot area: a `surface` box with a black inside outline holding either the
/// analysis state (progress, failure with retry, waiting for an order, waiting for a file) or the
/// disc. With a disc it follows the pointer and reports the column under it.
class RadarPlot final : public QWidget {
    Q_OBJECT

public:
    explicit RadarPlot(QWidget* parent = nullptr);

    /// Called with the column under the pointer while it moves over the disc, none when it leaves.
    std::function<void(std::optional<int>)> onHover;

    /// Shows the state content instead of the disc.
    void showState();
    /// Shows the disc (already given to `disc()`) instead of the state content.
    void showDisc(bool hasShortTerm);

    [[nodiscard]] RadarProgressBar& progressBar() const noexcept { return *bar_; }
    [[nodiscard]] Label& stateText() const noexcept { return *text_; }
    [[nodiscard]] DeviceButton& stateKey() const noexcept { return *key_; }
    [[nodiscard]] RadarDiscView& disc() const noexcept { return *disc_; }
    [[nodiscard]] Label& shortNote() const noexcept { return *noteText_; }
    [[nodiscard]] bool isShowingDisc() const noexcept { return showingDisc_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void placeNote();

    QWidget* stateBox_;
    RadarProgressBar* bar_;
    Label* text_;
    DeviceButton* key_;
    RadarDiscView* disc_;
    Panel* note_;
    Label* noteText_;
    bool showingDisc_ = false;
};

}  // namespace falbrin::app
