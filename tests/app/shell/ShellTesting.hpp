// SPDX-License-Identifier: MIT
#pragma once

// Real folders, sockets and processes for the shell's tests.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "OtherUser.hpp"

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

/// A child process with its standard output and error on pipes, killed and reaped when the
/// object goes if it has not been waited for.
class ChildProcess {
public:
    /// Starts `argv` (argv[0] a path) with the current environment changed by `environment`
    /// (an empty value removes the variable), in `workingFolder` when one is given.
    ChildProcess(const std::vector<std::string>& argv, const std::map<std::string, std::string>& environment,
                 const std::filesystem::path& workingFolder = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    [[nodiscard]] pid_t pid() const noexcept { return pid_; }

    /// The next line of standard output (without its line break), or none when the output ends
    /// or `timeout` passes first.
    [[nodiscard]] std::optional<std::string> readLine(std::chrono::milliseconds timeout);
    /// Reads standard output until a line equal to `line` or starting with `line` + " " comes;
    /// returns that line, or none at the end of the output or after `timeout`.
    [[nodiscard]] std::optional<std::string> waitForLine(const std::string& line, std::chrono::milliseconds timeout);

    void signal(int signalNumber) const;
    /// Waits at most `timeout` for the exit; the exit status, 128 + the signal that ended it, or
    /// none when it is still running (it is then killed).
    [[nodiscard]] std::optional<int> wait(std::chrono::milliseconds timeout);
    /// Everything the process wrote to standard error so far (all of it after wait()).
    [[nodiscard]] const std::string& errors();

private:
    void pump(int timeoutMs);

    pid_t pid_ = -1;
    int out_ = -1;
    int err_ = -1;
    std::string outBuffer_;
    std::string errBuffer_;
    std::optional<int> status_;
};

/// Runs `argv` to its end (at most `timeout`) and returns its status and output.
struct Finished {
    std::optional<int> status;
    std::string out;
    std::string err;
};
[[nodiscard]] Finished runToEnd(const std::vector<std::string>& argv,
                                const std::map<std::string, std::string>& environment,
                                std::chrono::milliseconds timeout, const std::filesystem::path& workingFolder = {});

}  // namespace falbrin::app::testing
