// SPDX-License-Identifier: MIT
#pragma once

#include <optional>

#include <QAbstractButton>
#include <QColor>

#include "Symbol.hpp"

namespace falbrin::app {

/// A square-cornered hardware key: a face, a 1-pixel outline inside its bounds and a label of a
/// text, an icon, or an icon followed by a text. Exactly 25 high; the label is padded 8 left and
/// right, and the whole rectangle, padding included, takes the pointer. `enabled` is Qt's effective
/// enabled state, so a key inside a disabled container draws as disabled.
class DeviceButton : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr int keyHeight = 25;
    static constexpr int keyPadding = 8;
    static constexpr int iconSpacing = 4;

    /// The three colours of one look.
    struct Look {
        QColor face;
        QColor label;
        QColor outline;
        friend bool operator==(const Look&, const Look&) = default;
    };

    /// The look as a pure function of the key's state; pressed wins over everything.
    [[nodiscard]] static Look look(bool primary, bool enabled, bool pressed);

    explicit DeviceButton(bool primary = false, QWidget* parent = nullptr);
    DeviceButton(const QString& text, std::optional<Symbol> symbol, bool primary, QWidget* parent = nullptr);

    [[nodiscard]] bool isPrimary() const noexcept { return primary_; }

    void setSymbol(std::optional<Symbol> symbol);
    [[nodiscard]] std::optional<Symbol> symbol() const noexcept { return symbol_; }

    /// Width of the box the icon sits in; 0 sizes it from the label font.
    void setSymbolBoxWidth(int width);

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    [[nodiscard]] double symbolBoxWidth() const;
    [[nodiscard]] double labelWidth() const;

    bool primary_;
    std::optional<Symbol> symbol_;
    int symbolBoxWidth_ = 0;
};

}  // namespace falbrin::app
