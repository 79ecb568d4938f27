// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "falbrin/core/Channel.hpp"

namespace falbrin {

/// How the order of a source's channels is chosen: from the file's own markings (`automatic`)
/// or as one of the fixed orders. The window's selector and the command line's --order both offer
/// exactly these cases; a new preset is added here (case, raw value, order) and given its texts.
/// Cases convert implicitly, like Channel's.
class OrderPreset {
public:
    enum Case : std::uint8_t { automatic, smpte, film };
    static constexpr std::size_t count = 3;

    constexpr OrderPreset(Case value) noexcept : value_(value) {}  // NOLINT(google-explicit-constructor)

    [[nodiscard]] constexpr Case value() const noexcept { return value_; }

    /// "automatic", "smpte" or "film".
    [[nodiscard]] std::string_view rawValue() const noexcept;

    /// The preset's own order; none for `automatic`, which takes the file's.
    [[nodiscard]] std::optional<ChannelOrder> fixedOrder() const;

    /// The order to use for a source whose detection gave `detected`: the preset's own order, or
    /// for `automatic` the detected one (none when nothing was detected).
    [[nodiscard]] std::optional<ChannelOrder> orderFor(const std::optional<ChannelOrder>& detected) const;

    /// Exactly one of the raw values, case-sensitive and whole; anything else gives none.
    [[nodiscard]] static std::optional<OrderPreset> fromRawValue(std::string_view raw) noexcept;

    /// Every case in declaration order.
    [[nodiscard]] static constexpr std::array<OrderPreset, count> allCases() noexcept {
        return {OrderPreset(automatic), OrderPreset(smpte), OrderPreset(film)};
    }

    friend constexpr bool operator==(OrderPreset, OrderPreset) noexcept = default;

private:
    Case value_;
};

}  // namespace falbrin

template <>
struct std::hash<falbrin::OrderPreset> {
    std::size_t operator()(falbrin::OrderPreset preset) const noexcept {
        return static_cast<std::size_t>(preset.value());
    }
};
