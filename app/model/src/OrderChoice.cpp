// SPDX-License-Identifier: MIT
#include "falbrin/app/OrderChoice.hpp"

#include "falbrin/core/Channel.hpp"

namespace falbrin::app {

std::string OrderChoice::help(Layout layout) const {
    if (value() == automatic) {
        return "从文件标记识别声道顺序";
    }
    const std::optional<ChannelOrder> order = layout.presetOrder(*this);
    if (!order) {
        return {};
    }
    std::string text;
    for (const Channel channel : *order) {
        if (!text.empty()) {
            text += "  ";
        }
        text += channel.rawValue();
    }
    return text;
}

std::optional<OrderChoice> OrderChoice::fromRawValue(std::string_view raw) noexcept {
    if (const auto preset = OrderPreset::fromRawValue(raw)) {
        return OrderChoice(*preset);
    }
    return std::nullopt;
}

}  // namespace falbrin::app
