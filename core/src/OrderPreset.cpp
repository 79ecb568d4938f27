// SPDX-License-Identifier: MIT
#include "falbrin/core/OrderPreset.hpp"

namespace falbrin {

std::string_view OrderPreset::rawValue() const noexcept {
    switch (value_) {
    case automatic:
        return "automatic";
    case smpte:
        return "smpte";
    case film:
        return "film";
    }
    return "automatic";
}

std::optional<ChannelOrder> OrderPreset::fixedOrder() const {
    switch (value_) {
    case smpte:
        return Channel::smpte();
    case film:
        return Channel::film();
    case automatic:
        break;
    }
    return std::nullopt;
}

std::optional<ChannelOrder> OrderPreset::orderFor(const std::optional<ChannelOrder>& detected) const {
    if (auto order = fixedOrder()) {
        return order;
    }
    return detected;
}

std::optional<OrderPreset> OrderPreset::fromRawValue(std::string_view raw) noexcept {
    for (const OrderPreset preset : allCases()) {
        if (preset.rawValue() == raw) {
            return preset;
        }
    }
    return std::nullopt;
}

}  // namespace falbrin
