// SPDX-License-Identifier: MIT
#include "falbrin/app/OrderChoice.hpp"

#include "falbrin/core/Channel.hpp"

namespace falbrin::app {

namespace {

std::string joinedLabels(const ChannelOrder& order) {
    std::string text;
    for (const Channel channel : order) {
        if (!text.empty()) {
            text += "  ";
        }
        text += channel.rawValue();
    }
    return text;
}

}  // namespace

std::string_view OrderChoice::rawValue() const noexcept {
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

std::string OrderChoice::help() const {
    switch (value_) {
    case automatic:
        return "从文件标记识别声道顺序";
    case smpte:
        return joinedLabels(Channel::smpte());
    case film:
        return joinedLabels(Channel::film());
    }
    return {};
}

std::optional<OrderChoice> OrderChoice::fromRawValue(std::string_view raw) noexcept {
    for (const OrderChoice choice : allCases()) {
        if (choice.rawValue() == raw) {
            return choice;
        }
    }
    return std::nullopt;
}

}  // namespace falbrin::app
