// SPDX-License-Identifier: MIT
#pragma once

// Runs real peer tools (ffmpeg, sox, python3, our own CLI) from tests, without a shell.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace falbrin::test {

struct ProcessResult {
    int exitStatus = -1;  // the exit code, or 128 + signal number
    std::string out;      // standard output
    std::string err;      // standard error
};

/// Runs argv[0] (looked up on PATH when it has no slash) with the arguments, waits for it and
/// returns its exit status and captured output. Throws std::system_error when it cannot start.
[[nodiscard]] ProcessResult runProcess(const std::vector<std::string>& argv, const std::string& input = {});

/// The full path of an executable found on PATH, or none.
[[nodiscard]] std::optional<std::filesystem::path> findOnPath(const std::string& name);

/// A python3 that can import soundfile (libsndfile): the one on PATH, else the system one; none
/// when neither can.
[[nodiscard]] std::optional<std::filesystem::path> pythonWithSoundfile();

}  // namespace falbrin::test
