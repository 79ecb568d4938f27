// SPDX-License-Identifier: MIT
#pragma once

// Real folders, sockets and processes for the shell's tests.

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "OtherUser.hpp"
#include "Process.hpp"

namespace falbrin::app::testing {

using test::canActAsAnotherUser;
using test::foreignUserId;

/// A fresh folder of mode 0700 under the system's temporary folder, removed with all it holds.
class TemporaryFolder {
public:
    TemporaryFolder();
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    [[nodiscard]] const std::filesystem::path& path() const noexcept { return path_; }
    [[nodiscard]] std::filesystem::path operator/(const std::filesystem::path& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

/// Makes `folder` (parents too) with exactly `mode`, owned by `owner` when given.
void makeFolder(const std::filesystem::path& folder, unsigned mode, std::optional<unsigned> owner = std::nullopt);

/// The bytes of `text` as lower-case hex, as the harness reports paths.
[[nodiscard]] std::string hex(std::string_view text);

/// How the shell's tests start a child: this process's environment changed by `environment` (an
/// empty value removes the variable), in `workingFolder` when one is given, and with every signal
/// at its default action, whatever the test runner set.
[[nodiscard]] test::ProcessSetup childSetup(std::map<std::string, std::string> environment,
                                            std::filesystem::path workingFolder = {});

/// Reads the child's standard output until a line equal to `line` or starting with `line` + " "
/// comes; returns that line, or none at the end of the output or after `patience`.
[[nodiscard]] std::optional<std::string> waitForLine(test::RunningProcess& child, const std::string& line,
                                                     std::chrono::milliseconds patience);

}  // namespace falbrin::app::testing
