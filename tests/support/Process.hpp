// SPDX-License-Identifier: MIT
#pragma once

// Runs real peer tools (ffmpeg, sox, python3, strace) and our own programs from tests, without a shell.

#include <sys/types.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace falbrin::test {

struct ProcessResult {
    int exitStatus = -1;       // the exit code, or 128 + signal number
    int endingSignal = 0;      // the signal that ended the process, 0 when it exited by itself
    std::string out;           // standard output
    std::string err;           // standard error
    long peakResidentKiB = 0;  // the largest resident set the child reached (runProcess only)
};

/// How a child starts besides its arguments; by default as this process would start it.
struct ProcessSetup {
    /// Changes to this process's environment: a value replaces or adds a variable, an empty one
    /// removes it.
    std::map<std::string, std::string> environment;
    /// The child's working folder; this process's when empty.
    std::filesystem::path workingFolder;
    /// Every signal at its default action and none blocked, whatever this process set; otherwise
    /// the child keeps the signals this process ignores or blocks, as exec leaves them.
    bool defaultSignals = false;
};

/// Runs argv[0] (looked up on PATH when it has no slash) with the arguments, waits for it and
/// returns its exit status and captured output. Throws std::system_error when it cannot start.
[[nodiscard]] ProcessResult runProcess(const std::vector<std::string>& argv, const std::string& input = {});

/// How long a test waits at most for a child's output or exit before giving up on it.
inline constexpr std::chrono::seconds processPatience{120};

/// A child started without a shell that the test talks to while it runs: it reads the child's
/// standard output as it comes, signals it or closes the reading end at a known point, and then
/// collects the rest. Standard input is /dev/null; standard error goes to an unlinked temporary
/// file, so a child that writes much there never blocks on a full pipe. A child still running
/// when the object dies is killed and reaped.
class RunningProcess {
public:
    /// Starts argv[0] (looked up on PATH when it has no slash) as `setup` says. Throws
    /// std::system_error when it cannot start.
    explicit RunningProcess(const std::vector<std::string>& argv, const ProcessSetup& setup = {});
    RunningProcess(const RunningProcess&) = delete;
    RunningProcess& operator=(const RunningProcess&) = delete;
    ~RunningProcess();

    [[nodiscard]] pid_t pid() const noexcept { return pid_; }

    /// The next line of standard output without its line break; none at end of output or when
    /// nothing arrives within the patience.
    [[nodiscard]] std::optional<std::string> readLine(std::chrono::milliseconds patience = processPatience);

    /// Sends a signal; false when the child is already reaped or the signal cannot be sent.
    bool signal(int number) noexcept;

    /// Closes the reading end of standard output, so the child's next write to it fails (EPIPE).
    void closeOutput() noexcept;

    /// Everything the child has written to standard error so far.
    [[nodiscard]] std::string errors() const;

    /// Reads the remaining output, waits for the exit and returns the status, the output not yet
    /// taken by readLine and all of standard error. A child that neither ends its output nor exits
    /// within the patience is killed (status 128 + SIGKILL).
    [[nodiscard]] ProcessResult wait(std::chrono::milliseconds patience = processPatience);

private:
    pid_t pid_ = -1;
    int out_ = -1;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> err_;
    std::string pending_;  // read from standard output but not yet returned by readLine
};

/// "strace" and the options every traced run of a program needs, to be followed by strace's own
/// options and the command: LeakSanitizer cannot stop the threads of a process that strace already
/// traces, so in a sanitized build the traced program leaves its leak check to the untraced runs.
[[nodiscard]] std::vector<std::string> straceCommand();

/// The full path of an executable found on PATH, or none.
[[nodiscard]] std::optional<std::filesystem::path> findOnPath(const std::string& name);

/// A python3 that can import soundfile (libsndfile): the one on PATH, else the system one; none
/// when neither can.
[[nodiscard]] std::optional<std::filesystem::path> pythonWithSoundfile();

}  // namespace falbrin::test
