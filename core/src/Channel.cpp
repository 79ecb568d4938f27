// SPDX-License-Identifier: MIT
#include "falbrin/core/Channel.hpp"

#include <string>
#include <vector>

#include "falbrin/core/Layout.hpp"

namespace falbrin {

std::string_view Channel::rawValue() const noexcept {
    switch (value_) {
    case left:
        return "L";
    case right:
        return "R";
    case center:
        return "C";
    case lfe:
        return "LFE";
    case leftSurround:
        return "LS";
    case rightSurround:
        return "RS";
    case leftSideSurround:
        return "LSS";
    case rightSideSurround:
        return "RSS";
    case leftRearSurround:
        return "LRS";
    case rightRearSurround:
        return "RRS";
    }
    return {};
}

std::optional<Channel> Channel::fromRawValue(std::string_view raw) noexcept {
    for (const Channel channel : allCases()) {
        if (channel.rawValue() == raw) {
            return channel;
        }
    }
    return std::nullopt;
}

std::optional<Channel> Channel::fromLabel(std::string_view utf8Label) {
    // The 5.1 row's names: every one of them names a single channel.
    const std::vector<Channel> channels = Layout(Layout::fivePointOne).channelsForName(utf8Label);
    if (channels.empty()) {
        return std::nullopt;
    }
    return channels.front();
}

const ChannelOrder& Channel::allCases() noexcept {
    static const ChannelOrder order{left,
                                    right,
                                    center,
                                    lfe,
                                    leftSurround,
                                    rightSurround,
                                    leftSideSurround,
                                    rightSideSurround,
                                    leftRearSurround,
                                    rightRearSurround};
    return order;
}

const ChannelOrder& Channel::smpte() noexcept {
    static const ChannelOrder order{left, right, center, lfe, leftSurround, rightSurround};
    return order;
}

const ChannelOrder& Channel::film() noexcept {
    static const ChannelOrder order{left, center, right, leftSurround, rightSurround, lfe};
    return order;
}

bool isCompleteOrder(const ChannelOrder& order) noexcept { return Layout::forOrder(order).has_value(); }

std::string orderText(const ChannelOrder& order) {
    std::string text;
    for (const Channel channel : order) {
        if (!text.empty()) {
            text += ' ';
        }
        text += channel.rawValue();
    }
    return text;
}

}  // namespace falbrin
