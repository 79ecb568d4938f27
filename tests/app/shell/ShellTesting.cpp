// SPDX-License-Identifier: MIT
#include "ShellTesting.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <utility>

namespace falbrin::app::testing {
namespace {

[[noreturn]] void fail(const char* what) { throw std::system_error(errno, std::generic_category(), what); }

using Clock = std::chrono::steady_clock;

int millisecondsUntil(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::max<long long>(0, left));
}

}  // namespace

TemporaryFolder::TemporaryFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "falbrin-shell-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        fail("mkdtemp");
    }
    path_ = pattern;
}

TemporaryFolder::~TemporaryFolder() {
    std::error_code error;
    // Give back anything a test made unreadable or foreign, then remove it all.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        ::chmod(it->path().c_str(), 0700);
    }
    std::filesystem::remove_all(path_, error);
}

void makeFolder(const std::filesystem::path& folder, unsigned mode, std::optional<unsigned> owner) {
    std::filesystem::create_directories(folder);
    if (owner && ::chown(folder.c_str(), static_cast<uid_t>(*owner), static_cast<gid_t>(*owner)) != 0) {
        fail("chown");
    }
    if (::chmod(folder.c_str(), static_cast<mode_t>(mode)) != 0) {
        fail("chmod");
    }
}

std::string hex(std::string_view text) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        out += digits[byte >> 4];
        out += digits[byte & 0xF];
    }
    return out;
}

test::ProcessSetup childSetup(std::map<std::string, std::string> environment, std::filesystem::path workingFolder) {
    return {std::move(environment), std::move(workingFolder), true};
}

std::optional<std::string> waitForLine(test::RunningProcess& child, const std::string& line,
                                       std::chrono::milliseconds patience) {
    const auto deadline = Clock::now() + patience;
    while (const auto next = child.readLine(std::chrono::milliseconds(millisecondsUntil(deadline)))) {
        if (*next == line || next->rfind(line + " ", 0) == 0) {
            return next;
        }
    }
    return std::nullopt;
}

}  // namespace falbrin::app::testing
