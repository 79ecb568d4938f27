// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <functional>
#include <stdexcept>
#include <string>

#include "ExportTestSupport.hpp"
#include "falbrin/core/FailedWriteSignals.hpp"

namespace falbrin {
namespace {

using test::TemporaryDirectory;

/// Throws unless `written` is -1 with errno `expected`.
void expectFailure(ssize_t written, int expected, const std::string& what) {
    if (written >= 0 || errno != expected) {
        throw std::runtime_error(what + ": wrote " + std::to_string(written) + ", errno " + std::to_string(errno));
    }
}

TEST(FailedWriteSignals, TheWriteFailsWithItsErrorAndAProgramStartedLaterGetsTheDefaultAction) {
    const TemporaryDirectory folder;
    struct Case {
        const char* name;
        int signal;
        std::function<void()> failingWrite;  // run after the signals are taken over; throws when not as expected
    };
    const Case cases[] = {
        {"PIPE", SIGPIPE,
         [] {
             int ends[2];
             if (::pipe(ends) != 0) {
                 throw std::runtime_error("pipe failed");
             }
             ::close(ends[0]);
             expectFailure(::write(ends[1], "x", 1), EPIPE, "a pipe without a reader");
             ::close(ends[1]);
         }},
        {"XFSZ", SIGXFSZ,
         [&folder] {
             const rlimit limit{10, 10};
             if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
                 throw std::runtime_error("setrlimit failed");
             }
             const int fd = ::open((folder / "limited").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
             if (fd < 0 || ::write(fd, "0123456789abcdef", 16) != 10) {
                 throw std::runtime_error("the write up to the limit did not come back short");
             }
             expectFailure(::write(fd, "x", 1), EFBIG, "a write past the file-size limit");
             ::close(fd);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string outcome = test::outcomeInChild([&] {
            ignoreSignalsOfFailedWrites();
            c.failingWrite();
            // A signal ignored when a shell starts stays ignored in it; one merely caught is not.
            const test::ProcessResult started =
                test::runProcess({"/bin/sh", "-c", std::string("kill -") + c.name + " $$; exit 7"});
            if (started.endingSignal != c.signal) {
                throw std::runtime_error("a program started afterwards ended with status " +
                                         std::to_string(started.exitStatus) + ", not by the signal");
            }
        });
        EXPECT_EQ(outcome, "succeeded");
    }
}

}  // namespace
}  // namespace falbrin
