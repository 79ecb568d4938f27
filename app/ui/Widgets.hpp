// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <utility>

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

class QMenu;

#include "Symbol.hpp"

namespace falbrin::app {

class OutlineOverlay;

/// A text, optionally after an icon, drawn in one colour: one line truncated as asked, or up to
/// `maxLines` wrapped lines with the last truncated at its end. The accessible name is the text;
/// assistive technology sees static text it can read through a text interface.
///
/// A single-line label can be made selectable: the mouse or the keyboard (Tab to it, then the
/// arrows with Shift, Ctrl+A) selects, Ctrl+C or the context menu copies. Unfocused and without a
/// selection it looks exactly as before; its focus ring is drawn around its parent, the cell it
/// sits in, so that it does not crowd the text.
class Label : public QWidget {
    Q_OBJECT

public:
    static constexpr int iconSpacing = 4;

    Label(const QFont& font, const QColor& color, QWidget* parent = nullptr);
    ~Label() override;

    void setText(const QString& text);
    [[nodiscard]] const QString& text() const noexcept { return text_; }
    void setColor(const QColor& color);
    [[nodiscard]] const QColor& color() const noexcept { return color_; }
    void setLabelFont(const QFont& font);
    void setSymbol(std::optional<Symbol> symbol);
    [[nodiscard]] std::optional<Symbol> symbol() const noexcept { return symbol_; }
    /// Width of the icon's box; 0 sizes it from the font.
    void setSymbolBoxWidth(int width);
    void setElideMode(Qt::TextElideMode mode);
    void setMaxLines(int lines);
    void setAlignment(Qt::Alignment alignment);

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;
    /// A label of several lines grows to the lines its width wraps the text into.
    [[nodiscard]] bool hasHeightForWidth() const override;
    [[nodiscard]] int heightForWidth(int width) const override;

    // Selection, for single-line labels. Offsets count UTF-16 units of text(), 0 to its length.
    void setSelectable(bool selectable);
    [[nodiscard]] bool isSelectable() const noexcept { return selectable_; }
    /// The selection as [start, end), start ≤ end; empty when nothing is selected.
    [[nodiscard]] std::pair<int, int> selection() const noexcept;
    [[nodiscard]] QString selectedText() const;
    /// Selects from `anchor` to `cursor` (clamped to the text); the cursor is where the keys move.
    void select(int anchor, int cursor);
    void selectAll();
    [[nodiscard]] int cursorPosition() const noexcept { return cursor_; }
    /// Puts the selected text on the clipboard; nothing without a selection.
    void copy() const;
    /// The context menu's actions: "复制" (only with a selection) and "全选".
    [[nodiscard]] QMenu* createContextMenu();
    /// The cell the focus ring is drawn around (the parent), or none when not selectable.
    [[nodiscard]] const OutlineOverlay* focusRing() const noexcept { return focusRing_; }

    /// Where the character at `offset` stands, in this label's coordinates (an empty-width
    /// rectangle at the end of the text for `offset` equal to its length).
    [[nodiscard]] QRectF characterRect(int offset) const;
    /// The offset of the gap nearest to `point` (this label's coordinates).
    [[nodiscard]] int offsetAt(const QPointF& point) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    [[nodiscard]] double symbolWidth() const;
    [[nodiscard]] QStringList wrappedLines(double available) const;
    /// The height `lines` lines of the text take, with room for the fonts that draw it.
    [[nodiscard]] int textHeight(int lines) const;
    /// The single line as drawn: the shown (maybe truncated) text and where it starts.
    struct Line {
        QString shown;
        double left = 0;
        bool truncated = false;
    };
    [[nodiscard]] Line singleLine() const;
    /// x of the gap before `offset` in the shown line.
    [[nodiscard]] double gapX(const Line& line, int offset) const;
    void selectionChanged();

    QString text_;
    QColor color_;
    std::optional<Symbol> symbol_;
    int symbolBoxWidth_ = 0;
    Qt::TextElideMode elide_ = Qt::ElideRight;
    int maxLines_ = 1;
    Qt::Alignment alignment_ = Qt::AlignLeft | Qt::AlignVCenter;
    bool selectable_ = false;
    int anchor_ = 0;
    int cursor_ = 0;
    OutlineOverlay* focusRing_ = nullptr;
};

/// A plain rectangle filled with one colour; a container for rows and bands.
class Panel : public QWidget {
    Q_OBJECT

public:
    explicit Panel(const QColor& fill, QWidget* parent = nullptr);
    void setFill(const QColor& fill);
    [[nodiscard]] const QColor& fill() const noexcept { return fill_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor fill_;
};

/// An outline drawn inside the bounds of the widget it covers, above that widget's children. It
/// follows its parent's size, takes no pointer events and is invisible to accessibility.
class OutlineOverlay : public QWidget {
    Q_OBJECT

public:
    OutlineOverlay(QWidget* covered, double width, const QColor& color);
    void setOutline(double width, const QColor& color);
    [[nodiscard]] double outlineWidth() const noexcept { return width_; }
    [[nodiscard]] const QColor& outlineColor() const noexcept { return color_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    double width_;
    QColor color_;
};

/// A push button without chrome that paints its own box; the whole box takes the pointer. It takes
/// the keyboard focus by Tab and shows it with the focus ring over its content.
class PlainButton : public QAbstractButton {
    Q_OBJECT

public:
    explicit PlainButton(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    /// Draws the button's content into its bounds.
    virtual void paintContent(QPainter& painter) = 0;
};

/// A small indeterminate activity indicator.
class ActivityIndicator : public QWidget {
    Q_OBJECT

public:
    explicit ActivityIndicator(QWidget* parent = nullptr);
    [[nodiscard]] QSize sizeHint() const override { return {16, 16}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    int timer_ = 0;
    int phase_ = 0;
};

}  // namespace falbrin::app
