// SPDX-License-Identifier: MIT
#pragma once

#include <functional>

#include <QPixmap>
#include <QWidget>

class QTextEdit;

namespace falbrin::app {

/// A popover with the full error text, selectable for copying, 320 wide, opening above its anchor
/// with its arrow pointing at the anchor's top edge. It is the only place a long message can be
/// read in full: the text wraps (anywhere, when a word is longer than a line), the popover grows
/// with it, and beyond `maximumTextHeight` (or the room above the anchor) the text scrolls.
/// Closing it, by any route, calls `onClose`.
///
/// The popover is an opaque window: without a compositing window manager a translucent one shows
/// black wherever it leaves pixels unpainted. Around its arrow it shows what lay beneath it when it
/// opened.
class ErrorPopover final : public QWidget {
    Q_OBJECT

public:
    static constexpr int boxWidth = 320;
    static constexpr int arrowHeight = 8;
    static constexpr int horizontalPadding = 12;
    static constexpr int verticalPadding = 10;
    static constexpr int maximumTextHeight = 360;

    ErrorPopover(const QString& text, QWidget* anchor, std::function<void()> onClose);

    [[nodiscard]] QString text() const;
    /// The view of the text, for tests.
    [[nodiscard]] QTextEdit& textView() const noexcept { return *view_; }
    /// Shows the popover above its anchor.
    void present();

protected:
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    /// Sizes the text view to its wrapped text, up to `limit` high.
    void fitText(int limit);
    /// What lies under the popover's arrow band at `origin` (global), in the band's coordinates.
    [[nodiscard]] QPixmap backdrop(const QPoint& origin) const;

    QWidget* anchor_;
    QTextEdit* view_;
    std::function<void()> onClose_;
    int arrowX_ = boxWidth / 2;
    QPixmap backdrop_;
};

}  // namespace falbrin::app
