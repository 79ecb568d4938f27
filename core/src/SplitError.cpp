// SPDX-License-Identifier: MIT
#include "falbrin/core/SplitError.hpp"

#include <utility>

namespace falbrin {

SplitError::SplitError(Kind kind, std::string description, std::string_view code, std::vector<std::string> arguments)
    : kind_(kind), description_(std::move(description)), code_(code), arguments_(std::move(arguments)) {}

SplitError SplitError::message(Message id, std::initializer_list<std::string_view> arguments) {
    return SplitError(Kind::message, formatMessage(id, arguments), messageCode(id),
                      std::vector<std::string>(arguments.begin(), arguments.end()));
}

SplitError SplitError::actionFailed(AudioAction action, std::int32_t status, std::string_view subject) {
    const std::string named = std::string(actionText(action)).append(subject);
    const std::string number = std::to_string(status);
    return SplitError(Kind::message, formatMessage(Message::actionFailed, {named, number}), actionCode(action),
                      {named, number});
}

SplitError SplitError::message(std::string text) {
    // The description is never empty, so an empty message still tells the user something failed.
    if (text.empty()) {
        text = messageText(Message::failed);
    }
    return SplitError(Kind::message, std::move(text), messageCode(Message::failed));
}

SplitError SplitError::cancelled() {
    return SplitError(Kind::cancelled, std::string(messageText(Message::cancelled)), messageCode(Message::cancelled));
}

}  // namespace falbrin
