// SPDX-License-Identifier: MIT
#include "falbrin/app/testing/Doubles.hpp"

#include <stdexcept>

namespace falbrin::app::testing {

std::optional<std::string> MemorySettingsStore::string(std::string_view key) const {
    const auto found = strings_.find(key);
    if (found == strings_.end()) {
        return std::nullopt;
    }
    return found->second;
}

void MemorySettingsStore::setString(std::string_view key, const std::string& value) {
    strings_.insert_or_assign(std::string(key), value);
}

std::optional<int> MemorySettingsStore::integer(std::string_view key) const {
    const auto found = integers_.find(key);
    if (found == integers_.end()) {
        return std::nullopt;
    }
    return found->second;
}

void MemorySettingsStore::setInteger(std::string_view key, int value) {
    integers_.insert_or_assign(std::string(key), value);
}

bool MemorySettingsStore::contains(std::string_view key) const {
    return strings_.contains(key) || integers_.contains(key);
}

std::optional<std::filesystem::path> ScriptedFileChooser::runModal(const ChooserRequest& request) {
    requests_.push_back(request);
    if (whileOpen) {
        whileOpen();
    }
    if (answers_.empty()) {
        return std::nullopt;
    }
    std::optional<std::filesystem::path> location = std::move(answers_.front());
    answers_.pop_front();
    return location;
}

void HeldDroppedItem::loadFileLocation(std::function<void(DropAnswer)> completion) {
    asked_ = true;
    completion_ = std::move(completion);
}

void HeldDroppedItem::answer(DropAnswer value) {
    if (!completion_) {
        throw std::logic_error("HeldDroppedItem: answered before it was asked, or twice");
    }
    auto completion = std::move(completion_);
    completion_ = nullptr;
    completion(std::move(value));
}

}  // namespace falbrin::app::testing
