// SPDX-License-Identifier: MIT
#pragma once

#include <functional>

#include <QWidget>

class QLabel;

namespace falbrin::app {

/// A popover with the full error text, selectable for copying, 320 wide, opening above its anchor
/// with its arrow pointing at the anchor's top edge. Closing it, by any route, calls `onClose`.
class ErrorPopover final : public QWidget {
    Q_OBJECT

public:
    static constexpr int boxWidth = 320;
    static constexpr int arrowHeight = 8;

    ErrorPopover(const QString& text, QWidget* anchor, std::function<void()> onClose);

    [[nodiscard]] QString text() const;
    /// Shows the popover above its anchor.
    void present();

protected:
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QWidget* anchor_;
    QLabel* label_;
    std::function<void()> onClose_;
    int arrowX_ = boxWidth / 2;
};

}  // namespace falbrin::app
