// SPDX-License-Identifier: MIT
#include "Process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <initializer_list>
#include <system_error>

extern char** environ;

namespace falbrin::test {

namespace {

struct Pipe {
    int fd[2] = {-1, -1};
    Pipe() {
        if (::pipe(fd) != 0) {
            throw std::system_error(errno, std::generic_category(), "pipe");
        }
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
    ~Pipe() {
        closeEnd(0);
        closeEnd(1);
    }
    void closeEnd(int end) {
        if (fd[end] >= 0) {
            ::close(fd[end]);
        }
        fd[end] = -1;
    }
};

/// Owns the file actions of one spawn.
struct SpawnActions {
    posix_spawn_file_actions_t actions{};
    SpawnActions() { posix_spawn_file_actions_init(&actions); }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;
    ~SpawnActions() { posix_spawn_file_actions_destroy(&actions); }
};

/// Owns the attributes of one spawn.
struct SpawnAttributes {
    posix_spawnattr_t attributes{};
    SpawnAttributes() { posix_spawnattr_init(&attributes); }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;
    ~SpawnAttributes() { posix_spawnattr_destroy(&attributes); }
};

/// This process's environment with `changes` made, as "NAME=value" entries.
std::vector<std::string> environmentWith(const std::map<std::string, std::string>& changes) {
    std::vector<std::string> variables;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string variable = *entry;
        if (changes.count(variable.substr(0, variable.find('='))) == 0) {
            variables.push_back(variable);
        }
    }
    for (const auto& [name, value] : changes) {
        if (!value.empty()) {
            variables.push_back(name + "=" + value);
        }
    }
    return variables;
}

/// Starts argv[0] with `fds` (standard input, output, error) as its first three descriptors,
/// `parentOnly` closed in the child, as `setup` says.
pid_t spawn(const std::vector<std::string>& argv, std::array<int, 3> fds, std::initializer_list<int> parentOnly,
            const ProcessSetup& setup = {}) {
    SpawnActions actions;
    for (int target = 0; target < 3; ++target) {
        posix_spawn_file_actions_adddup2(&actions.actions, fds[static_cast<std::size_t>(target)], target);
    }
    for (const int fd : parentOnly) {
        posix_spawn_file_actions_addclose(&actions.actions, fd);
    }
    for (const int fd : fds) {
        if (fd > 2) {
            posix_spawn_file_actions_addclose(&actions.actions, fd);
        }
    }
    if (!setup.workingFolder.empty()) {
        posix_spawn_file_actions_addchdir_np(&actions.actions, setup.workingFolder.c_str());
    }
    SpawnAttributes attributes;
    if (setup.defaultSignals) {
        sigset_t all;
        sigset_t none;
        sigfillset(&all);
        sigemptyset(&none);
        posix_spawnattr_setsigdefault(&attributes.attributes, &all);
        posix_spawnattr_setsigmask(&attributes.attributes, &none);
        posix_spawnattr_setflags(&attributes.attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    }
    std::vector<char*> args;
    for (const std::string& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    std::vector<std::string> variables;
    std::vector<char*> changedEnvironment;
    if (!setup.environment.empty()) {
        variables = environmentWith(setup.environment);
        for (std::string& variable : variables) {
            changedEnvironment.push_back(variable.data());
        }
        changedEnvironment.push_back(nullptr);
    }
    char* const* envp = setup.environment.empty() ? environ : changedEnvironment.data();
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, args[0], &actions.actions, &attributes.attributes, args.data(), envp);
    if (spawned != 0) {
        throw std::system_error(spawned, std::generic_category(), "cannot run " + argv[0]);
    }
    return pid;
}

void recordStatus(int status, ProcessResult& result) {
    result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.endingSignal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

int millisecondsUntil(std::chrono::steady_clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
}

/// Appends what `fd` has to `sink`, waiting until the deadline; false at end of file, on an error or
/// when the deadline passes.
bool readSome(int fd, std::string& sink, std::chrono::steady_clock::time_point deadline) {
    pollfd ready{fd, POLLIN, 0};
    for (;;) {
        const int polled = ::poll(&ready, 1, millisecondsUntil(deadline));
        if (polled < 0 && errno == EINTR) {
            continue;
        }
        if (polled <= 0) {
            return false;
        }
        break;
    }
    std::array<char, 65536> buffer{};
    ssize_t n = 0;
    while ((n = ::read(fd, buffer.data(), buffer.size())) < 0 && errno == EINTR) {
    }
    if (n <= 0) {
        return false;
    }
    sink.append(buffer.data(), static_cast<std::size_t>(n));
    return true;
}

/// Waits for the child's exit until the deadline (through a process descriptor where the kernel has
/// one), then kills it; records how it ended.
void reap(pid_t pid, std::chrono::steady_clock::time_point deadline, ProcessResult& result) {
#ifdef SYS_pidfd_open
    const int exitFd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (exitFd >= 0) {
        pollfd exited{exitFd, POLLIN, 0};
        int polled = 0;
        while ((polled = ::poll(&exited, 1, millisecondsUntil(deadline))) < 0 && errno == EINTR) {
        }
        ::close(exitFd);
        if (polled == 0) {
            ::kill(pid, SIGKILL);
        }
    }
#else
    (void)deadline;
#endif
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    recordStatus(status, result);
}

}  // namespace

ProcessResult runProcess(const std::vector<std::string>& argv, const std::string& input) {
    Pipe in, out, err;
    const pid_t pid = spawn(argv, {in.fd[0], out.fd[1], err.fd[1]}, {in.fd[1], out.fd[0], err.fd[0]});
    in.closeEnd(0);
    out.closeEnd(1);
    err.closeEnd(1);

    ProcessResult result;
    std::size_t written = 0;
    if (input.empty()) {
        in.closeEnd(1);
    }
    std::array<char, 65536> buffer{};
    while (out.fd[0] >= 0 || err.fd[0] >= 0) {
        std::array<pollfd, 3> fds{};
        nfds_t count = 0;
        if (out.fd[0] >= 0) {
            fds[count++] = {out.fd[0], POLLIN, 0};
        }
        if (err.fd[0] >= 0) {
            fds[count++] = {err.fd[0], POLLIN, 0};
        }
        if (in.fd[1] >= 0) {
            fds[count++] = {in.fd[1], POLLOUT, 0};
        }
        if (::poll(fds.data(), count, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        for (nfds_t i = 0; i < count; ++i) {
            if (fds[i].revents == 0) {
                continue;
            }
            if (fds[i].fd == in.fd[1]) {
                const ssize_t n = ::write(in.fd[1], input.data() + written, input.size() - written);
                if (n > 0) {
                    written += static_cast<std::size_t>(n);
                }
                if (n < 0 || written == input.size()) {
                    in.closeEnd(1);
                }
                continue;
            }
            const ssize_t n = ::read(fds[i].fd, buffer.data(), buffer.size());
            std::string& sink = fds[i].fd == out.fd[0] ? result.out : result.err;
            if (n > 0) {
                sink.append(buffer.data(), static_cast<std::size_t>(n));
            } else {
                (fds[i].fd == out.fd[0] ? out : err).closeEnd(0);
            }
        }
    }
    in.closeEnd(1);
    int status = 0;
    struct rusage usage {};
    while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    recordStatus(status, result);
    result.peakResidentKiB = usage.ru_maxrss;
    return result;
}

RunningProcess::RunningProcess(const std::vector<std::string>& argv, const ProcessSetup& setup)
    : err_(std::tmpfile(), &std::fclose) {
    if (!err_) {
        throw std::system_error(errno, std::generic_category(), "tmpfile");
    }
    const int devNull = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (devNull < 0) {
        throw std::system_error(errno, std::generic_category(), "/dev/null");
    }
    Pipe out;
    try {
        pid_ = spawn(argv, {devNull, out.fd[1], ::fileno(err_.get())}, {out.fd[0]}, setup);
    } catch (...) {
        ::close(devNull);
        throw;
    }
    ::close(devNull);
    out_ = out.fd[0];
    out.fd[0] = -1;
}

RunningProcess::~RunningProcess() {
    closeOutput();
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
    }
}

std::optional<std::string> RunningProcess::readLine(std::chrono::milliseconds patience) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    for (;;) {
        const std::size_t newline = pending_.find('\n');
        if (newline != std::string::npos) {
            std::string line = pending_.substr(0, newline);
            pending_.erase(0, newline + 1);
            return line;
        }
        if (out_ < 0 || !readSome(out_, pending_, deadline)) {
            closeOutput();
            return std::nullopt;
        }
    }
}

bool RunningProcess::signal(int number) noexcept { return pid_ > 0 && ::kill(pid_, number) == 0; }

void RunningProcess::closeOutput() noexcept {
    if (out_ >= 0) {
        ::close(out_);
    }
    out_ = -1;
}

std::string RunningProcess::errors() const {
    std::string text;
    std::array<char, 65536> buffer{};
    const int fd = ::fileno(err_.get());
    for (;;) {
        const ssize_t n = ::pread(fd, buffer.data(), buffer.size(), static_cast<off_t>(text.size()));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return text;
        }
        text.append(buffer.data(), static_cast<std::size_t>(n));
    }
}

ProcessResult RunningProcess::wait(std::chrono::milliseconds patience) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    ProcessResult result;
    while (out_ >= 0 && readSome(out_, pending_, deadline)) {
    }
    closeOutput();
    result.out = std::move(pending_);
    pending_.clear();
    if (pid_ > 0) {
        reap(pid_, deadline, result);
        pid_ = -1;
    }
    result.err = errors();
    return result;
}

std::vector<std::string> straceCommand() { return {"strace", "-E", "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1"}; }

std::optional<std::filesystem::path> findOnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    if (path == nullptr) {
        return std::nullopt;
    }
    std::string list = path;
    std::size_t start = 0;
    while (start <= list.size()) {
        const std::size_t end = std::min(list.find(':', start), list.size());
        const std::filesystem::path candidate = std::filesystem::path(list.substr(start, end - start)) / name;
        if (end > start && ::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
        start = end + 1;
    }
    return std::nullopt;
}

std::optional<std::filesystem::path> pythonWithSoundfile() {
    std::vector<std::filesystem::path> candidates;
    if (const auto onPath = findOnPath("python3")) {
        candidates.push_back(*onPath);
    }
    candidates.emplace_back("/usr/bin/python3");
    for (const auto& candidate : candidates) {
        if (::access(candidate.c_str(), X_OK) != 0) {
            continue;
        }
        if (runProcess({candidate.string(), "-c", "import soundfile, numpy"}).exitStatus == 0) {
            return candidate;
        }
    }
    return std::nullopt;
}

}  // namespace falbrin::test
