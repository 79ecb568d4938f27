// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "falbrin/core/Layout.hpp"
#include "falbrin/core/OrderPreset.hpp"

namespace falbrin::app {

/// The channel-order preset the user picks: the core's preset with the window's help text. Cases
/// (OrderChoice::automatic, …) and raw values are the preset's and convert implicitly.
class OrderChoice : public OrderPreset {
public:
    using OrderPreset::OrderPreset;
    constexpr OrderChoice(OrderPreset preset) noexcept : OrderPreset(preset) {}  // NOLINT(google-explicit-constructor)

    /// The raw value; identifies the case in lists and pickers.
    [[nodiscard]] std::string_view id() const noexcept { return rawValue(); }
    /// The tooltip for a source of `layout`: a fixed sentence for automatic, else the preset's order
    /// in that layout as channel labels joined by two spaces ("L  R  C  LFE  LS  RS" for 5.1's
    /// smpte); empty for a preset the layout lacks. Built from the layout's table on every call.
    [[nodiscard]] std::string help(Layout layout) const;

    /// Exactly one of the raw values, case-sensitive and whole; anything else gives none.
    [[nodiscard]] static std::optional<OrderChoice> fromRawValue(std::string_view raw) noexcept;

    /// Every case in declaration order.
    [[nodiscard]] static constexpr std::array<OrderChoice, count> allCases() noexcept {
        return fromPresets(std::make_index_sequence<count>{});
    }

    friend constexpr bool operator==(OrderChoice, OrderChoice) noexcept = default;

private:
    template <std::size_t... I>
    static constexpr std::array<OrderChoice, count> fromPresets(std::index_sequence<I...>) noexcept {
        return {OrderChoice(OrderPreset::allCases()[I])...};
    }
};

}  // namespace falbrin::app

template <>
struct std::hash<falbrin::app::OrderChoice> {
    std::size_t operator()(falbrin::app::OrderChoice choice) const noexcept {
        return static_cast<std::size_t>(choice.value());
    }
};
