// SPDX-License-Identifier: MIT
#include "OrderOption.hpp"

#include "Command.hpp"

namespace falbrin::cli {

OrderPreset parseOrder(std::string_view text) {
    if (const auto preset = OrderPreset::fromRawValue(text)) {
        return *preset;
    }
    std::string names;
    const auto all = OrderPreset::allCases();
    for (std::size_t i = 0; i < all.size(); ++i) {
        names += i == 0 ? "" : i + 1 == all.size() ? " or " : ", ";
        names += all[i].rawValue();
    }
    throw UsageError("--order must be " + names);
}

std::string orderChoices() {
    std::string names;
    for (const OrderPreset preset : OrderPreset::allCases()) {
        names += (names.empty() ? "" : "|") + std::string(preset.rawValue());
    }
    return names;
}

ChannelOrder orderFor(OrderPreset preset, const AudioDescriptor& descriptor) {
    return preset.orderFor(descriptor.detectedOrder).value_or(ChannelOrder{});
}

}  // namespace falbrin::cli
