// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace falbrin::app {

/// The channel-order preset the user picks. Cases convert implicitly, like Channel's.
class OrderChoice {
public:
    enum Case : std::uint8_t { automatic, smpte, film };

    constexpr OrderChoice(Case value) noexcept : value_(value) {}  // NOLINT(google-explicit-constructor)

    [[nodiscard]] constexpr Case value() const noexcept { return value_; }

    /// "automatic", "smpte" or "film".
    [[nodiscard]] std::string_view rawValue() const noexcept;
    /// The raw value; identifies the case in lists and pickers.
    [[nodiscard]] std::string_view id() const noexcept { return rawValue(); }
    /// The tooltip: a fixed sentence for automatic, else the preset's channel labels joined by two
    /// spaces ("L  R  C  LFE  LS  RS"). Built from the channel presets on every call.
    [[nodiscard]] std::string help() const;

    /// Exactly one of the three raw values, case-sensitive and whole; anything else gives none.
    [[nodiscard]] static std::optional<OrderChoice> fromRawValue(std::string_view raw) noexcept;

    /// automatic, smpte, film: declaration order.
    [[nodiscard]] static constexpr std::array<OrderChoice, 3> allCases() noexcept {
        return {OrderChoice(automatic), OrderChoice(smpte), OrderChoice(film)};
    }

    friend constexpr bool operator==(OrderChoice, OrderChoice) noexcept = default;

private:
    Case value_;
};

}  // namespace falbrin::app

template <>
struct std::hash<falbrin::app::OrderChoice> {
    std::size_t operator()(falbrin::app::OrderChoice choice) const noexcept {
        return static_cast<std::size_t>(choice.value());
    }
};
