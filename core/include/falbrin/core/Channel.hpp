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

/// The loudspeaker channels of every layout a master may have (Layout holds which layout uses which).
/// The 5.1 surrounds are `leftSurround` and `rightSurround`; a 7.1 master has side surrounds and rear
/// surrounds instead. Cases convert implicitly, so `Channel c = Channel::lfe;` and
/// `switch (c.value())` both work.
class Channel {
public:
    enum Case : std::uint8_t {
        left,
        right,
        center,
        lfe,
        leftSurround,
        rightSurround,
        leftSideSurround,
        rightSideSurround,
        leftRearSurround,
        rightRearSurround,
    };
    static constexpr std::size_t count = 10;

    constexpr Channel(Case value) noexcept : value_(value) {}  // NOLINT(google-explicit-constructor)

    [[nodiscard]] constexpr Case value() const noexcept { return value_; }

    /// "L", "R", "C", "LFE", "LS", "RS", "LSS", "RSS", "LRS" or "RRS".
    [[nodiscard]] std::string_view rawValue() const noexcept;

    /// Exactly one of the raw values, case-sensitive and whole; anything else gives no channel.
    [[nodiscard]] static std::optional<Channel> fromRawValue(std::string_view raw) noexcept;

    /// Maps a free-text UTF-8 label of a 5.1 track ("Left Surround", "L-s", "FL") to a channel, or to
    /// none. Layout::channelsForName reads the names of every layout's tracks.
    [[nodiscard]] static std::optional<Channel> fromLabel(std::string_view utf8Label);

    /// Every channel, in declaration order.
    [[nodiscard]] static const ChannelOrder& allCases() noexcept;
    /// L R C LFE LS RS: the 5.1 SMPTE preset.
    [[nodiscard]] static const ChannelOrder& smpte() noexcept;
    /// L C R LS RS LFE: the 5.1 film preset.
    [[nodiscard]] static const ChannelOrder& film() noexcept;

    friend constexpr bool operator==(Channel, Channel) noexcept = default;

private:
    Case value_;
};

/// True when the list holds every channel of one layout once and nothing else (Layout::forOrder).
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
