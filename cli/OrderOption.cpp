// SPDX-License-Identifier: MIT
#include "OrderOption.hpp"

#include "Command.hpp"

namespace falbrin::cli {

OrderChoice parseOrder(std::string_view text) {
    if (text == "automatic") {
        return OrderChoice::automatic;
    }
    if (text == "smpte") {
        return OrderChoice::smpte;
    }
    if (text == "film") {
        return OrderChoice::film;
    }
    throw UsageError("--order must be automatic, smpte or film");
}

ChannelOrder orderFor(OrderChoice choice, const AudioDescriptor& descriptor) {
    switch (choice) {
    case OrderChoice::smpte:
        return Channel::smpte();
    case OrderChoice::film:
        return Channel::film();
    case OrderChoice::automatic:
        break;
    }
    return descriptor.detectedOrder.value_or(ChannelOrder{});
}

}  // namespace falbrin::cli
