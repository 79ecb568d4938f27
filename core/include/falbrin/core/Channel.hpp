// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace falbrin {

class Channel;

/// One channel per interleaved slot of a frame, slot 1 first. A missing order is an empty optional,
/// which is distinct from an empty list.
using ChannelOrder = std::vector<Channel>;

/// The six input channels of a 5.1 master. Cases convert implicitly, so `Channel c = Channel::lfe;`
/// and `switch (c.value())` both work.
class Channel {
public:
    enum Case : std::uint8_t { left, right, center, lfe, leftSurround, rightSurround };

    constexpr Channel(Case value) noexcept : value_(value) {}  // NOLINT(google-explicit-constructor)

    [[nodiscard]] constexpr Case value() const noexcept { return value_; }

    /// "L", "R", "C", "LFE", "LS" or "RS".
    [[nodiscard]] std::string_view rawValue() const noexcept;

    /// Exactly one of the six raw values, case-sensitive and whole; anything else gives no channel.
    [[nodiscard]] static std::optional<Channel> fromRawValue(std::string_view raw) noexcept;

    /// Maps a free-text UTF-8 label ("Left Surround", "L-s", "FL") to a channel, or to none.
    [[nodiscard]] static std::optional<Channel> fromLabel(std::string_view utf8Label);

    /// L R C LFE LS RS: the set of channels.
    [[nodiscard]] static const ChannelOrder& allCases() noexcept;
    /// L R C LFE LS RS: the SMPTE preset.
    [[nodiscard]] static const ChannelOrder& smpte() noexcept;
    /// L C R LS RS LFE: the film preset.
    [[nodiscard]] static const ChannelOrder& film() noexcept;

    friend constexpr bool operator==(Channel, Channel) noexcept = default;

private:
    Case value_;
};

/// True when the list has exactly six entries holding every channel once.
[[nodiscard]] bool isCompleteOrder(const ChannelOrder& order) noexcept;

/// The raw values of the order's channels, one space apart ("L C R LS RS LFE").
[[nodiscard]] std::string orderText(const ChannelOrder& order);

}  // namespace falbrin

template <>
struct std::hash<falbrin::Channel> {
    std::size_t operator()(falbrin::Channel channel) const noexcept {
        return static_cast<std::size_t>(channel.value());
    }
};
