// SPDX-License-Identifier: MIT
#pragma once

#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "falbrin/app/DroppedItem.hpp"
#include "falbrin/app/FileBrowser.hpp"
#include "falbrin/app/FileChooser.hpp"
#include "falbrin/app/SettingsStore.hpp"

namespace falbrin::app::testing {

/// A settings store held in memory.
class MemorySettingsStore final : public SettingsStore {
public:
    [[nodiscard]] std::optional<std::string> string(std::string_view key) const override;
    void setString(std::string_view key, const std::string& value) override;
    [[nodiscard]] std::optional<int> integer(std::string_view key) const override;
    void setInteger(std::string_view key, int value) override;

    [[nodiscard]] bool contains(std::string_view key) const;

private:
    std::map<std::string, std::string, std::less<>> strings_;
    std::map<std::string, int, std::less<>> integers_;
};

/// A chooser that records every request and answers with queued answers (none once they run out).
class ScriptedFileChooser final : public FileChooser {
public:
    std::optional<std::filesystem::path> runModal(const ChooserRequest& request) override;

    /// Queues the answer for the next request; none stands for a cancel.
    void answer(std::optional<std::filesystem::path> location) { answers_.push_back(std::move(location)); }

    [[nodiscard]] const std::vector<ChooserRequest>& requests() const noexcept { return requests_; }

    /// Runs while the chooser is "open", before it answers: what a nested event loop might do.
    std::function<void()> whileOpen;

private:
    std::vector<ChooserRequest> requests_;
    std::deque<std::optional<std::filesystem::path>> answers_;
};

/// A file browser that records what it was asked to show.
class RecordingFileBrowser final : public FileBrowser {
public:
    void showItems(const std::vector<std::filesystem::path>& files) override { shown_.push_back(files); }

    [[nodiscard]] const std::vector<std::vector<std::filesystem::path>>& shown() const noexcept { return shown_; }

private:
    std::vector<std::vector<std::filesystem::path>> shown_;
};

/// A dropped item that keeps its completion until the test calls `answer`, as a platform item that
/// answers later on another thread would.
class HeldDroppedItem final : public DroppedItem {
public:
    void loadFileLocation(std::function<void(DropAnswer)> completion) override;

    [[nodiscard]] bool wasAsked() const noexcept { return asked_; }
    /// Calls the held completion once with `value`. Throws std::logic_error when not asked.
    void answer(DropAnswer value);

private:
    bool asked_ = false;
    std::function<void(DropAnswer)> completion_;
};

}  // namespace falbrin::app::testing
