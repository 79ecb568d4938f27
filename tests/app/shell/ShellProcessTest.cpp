// SPDX-License-Identifier: MIT
// The window as a user starts it: real `falbrin` processes, real sockets, real signals.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <csignal>

#include "Process.hpp"
#include "ShellTesting.hpp"
#include "Told.hpp"
#include "WaveBuilder.hpp"
#include "WindowTexts.hpp"

namespace falbrin::app {
namespace {

using namespace std::chrono_literals;
using test::RunningProcess;
using testing::childSetup;
using testing::hex;
using testing::makeFolder;
using testing::TemporaryFolder;
using testing::waitForLine;

const std::string falbrin = FALBRIN_EXECUTABLE;
const std::string harness = FALBRIN_SHELL_HARNESS;
constexpr auto bound = 60s;  // generous for a loaded 2-core machine; a passing run takes far less

/// A user's session: a private runtime folder, its own temporary and settings folders.
struct Session {
    TemporaryFolder home;
    std::map<std::string, std::string> environment;

    Session() {
        makeFolder(home / "run", 0700);
        makeFolder(home / "tmp", 01777);
        environment = {{"XDG_RUNTIME_DIR", (home / "run").string()},
                       {"TMPDIR", (home / "tmp").string()},
                       {"XDG_CONFIG_HOME", (home / "config").string()},
                       {"QT_QPA_PLATFORM", "offscreen"},
                       {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent"}};
    }
};

void writeMaster(const std::filesystem::path& path) {
    test::WaveBuilder().fmtExtensible(6, 48000, 16, 0x3F).audio(48000 * 10).writeTo(path);
}

std::vector<std::string> entriesOf(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    return names;
}

TEST(FalbrinProcess, AnswersHelpAndVersionWithoutADisplay) {
    const std::map<std::string, std::string> noDisplay = {
        {"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}};
    for (const char* option : {"--help", "-h"}) {
        const auto run = RunningProcess({falbrin, option}, childSetup(noDisplay)).wait(bound);
        EXPECT_EQ(run.exitStatus, 0) << option << run.err;
        EXPECT_EQ(run.out.rfind(windowText::usageFirstLine, 0), 0U) << run.out;
    }
    for (const char* option : {"--version", "-V"}) {
        const auto run = RunningProcess({falbrin, option}, childSetup(noDisplay)).wait(bound);
        EXPECT_EQ(run.exitStatus, 0) << option << run.err;
        EXPECT_EQ(run.out, std::string("falbrin ") + FALBRIN_VERSION_TEXT + "\n");
    }
    const Session session;
    const auto bogus = RunningProcess({falbrin, "--bogus"}, childSetup(session.environment)).wait(bound);
    EXPECT_EQ(bogus.exitStatus, 2);
    EXPECT_NE(bogus.err.find(windowText::unknownOption("--bogus")), std::string::npos) << bogus.err;
}

TEST(FalbrinProcess, ASecondLaunchHandsItsFirstFileToTheWindowByteForByte) {
    const Session session;
    RunningProcess window({harness}, childSetup(session.environment));
    ASSERT_TRUE(waitForLine(window, "ready", bound)) << window.errors();

    const std::filesystem::path cases[] = {
        session.home / "mix\nline.wav",                 // once opened the decoy "mix"
        session.home / std::string("caf\xFF\xFE.wav"),  // not UTF-8
        session.home / "Reel 1 \xE6\xAF\x8D\xE5\xB8\xA6.wav",
    };
    for (const auto& file : cases) {
        const auto second =
            RunningProcess({falbrin, file.string(), "other.wav"}, childSetup(session.environment)).wait(bound);
        EXPECT_EQ(second.exitStatus, 0) << second.err;
        EXPECT_NE(second.err.find(windowText::onlyOneFileOpened(1)), std::string::npos) << second.err;
        EXPECT_EQ(waitForLine(window, "inspect", bound), "inspect " + hex(file.string()));
    }
    // A name typed in a terminal elsewhere is that terminal's folder's file.
    std::filesystem::create_directory(session.home / "takes");
    const auto relative =
        RunningProcess({falbrin, "../takes/./Reel 2.wav"}, childSetup(session.environment, session.home / "run"))
            .wait(bound);
    EXPECT_EQ(relative.exitStatus, 0) << relative.err;
    EXPECT_EQ(waitForLine(window, "inspect", bound), "inspect " + hex((session.home / "takes/Reel 2.wav").string()));

    window.signal(SIGTERM);
    EXPECT_EQ(window.wait(bound).exitStatus, 128 + SIGTERM) << window.errors();
    EXPECT_FALSE(std::filesystem::exists(session.home / "run" / "falbrin.socket"));
}

TEST(FalbrinProcess, WithoutAPrivateFolderALaunchOpensItsOwnWindow) {
    Session session;
    // The runtime folder is open to others, and someone else made the fallback first and left a
    // listener in it.
    makeFolder(session.home / "run", 0755);
    const std::filesystem::path fallback = session.home / "tmp" / ("falbrin-" + std::to_string(::getuid()));
    makeFolder(fallback, 0700);
    const int decoy = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", (fallback / "falbrin.socket").c_str());
    ASSERT_EQ(::bind(decoy, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(decoy, 4), 0);
    if (testing::canActAsAnotherUser()) {
        makeFolder(fallback, 0700, testing::foreignUserId);
    } else {
        makeFolder(fallback, 0755);
    }

    const std::filesystem::path secret = session.home / "Mix.wav";
    RunningProcess launch({harness, secret.string()}, childSetup(session.environment));
    EXPECT_TRUE(waitForLine(launch, "ready", bound)) << launch.errors();
    EXPECT_EQ(waitForLine(launch, "inspect", bound), "inspect " + hex(secret.string()));
    EXPECT_LT(::accept(decoy, nullptr, nullptr), 0) << "the path went to someone else's listener";
    ::close(decoy);
    launch.signal(SIGTERM);
    EXPECT_EQ(launch.wait(bound).exitStatus, 128 + SIGTERM);
}

TEST(FalbrinProcess, ATerminationSignalCancelsTheExportAndRemovesItsFolder) {
    for (const int signalNumber : {SIGTERM, SIGHUP, SIGINT}) {
        Session session;
        const std::filesystem::path source = session.home / std::string("Reel\xFF 1.wav");
        const std::filesystem::path destination = session.home / "out";
        writeMaster(source);
        std::filesystem::create_directory(destination);
        auto environment = session.environment;
        environment["FALBRIN_HARNESS_EXPORT_TO"] = destination.string();

        RunningProcess window({harness, source.string()}, childSetup(environment));
        ASSERT_EQ(waitForLine(window, "inspect", bound), "inspect " + hex(source.string())) << window.errors();
        ASSERT_EQ(waitForLine(window, "exporting", bound), "exporting " + hex(destination.string())) << window.errors();
        const auto during = entriesOf(destination);
        ASSERT_EQ(during.size(), 1U);
        EXPECT_EQ(during[0].rfind(".falbrin-", 0), 0U) << during[0];

        window.signal(signalNumber);
        EXPECT_EQ(window.wait(bound).exitStatus, 128 + signalNumber) << strsignal(signalNumber) << window.errors();
        EXPECT_EQ(entriesOf(destination), std::vector<std::string>{}) << strsignal(signalNumber);
    }
}

TEST(FalbrinProcess, AnExportStoppedByTheFileSizeLimitFailsAndLeavesNothingWhileTheWindowStays) {
    // prlimit(1) runs the window with SIGXFSZ at its default action, which ends a process that does
    // not take the signal over itself, leaving the export's work folder behind.
    Session session;
    const std::filesystem::path source = session.home / "Mix.wav";
    const std::filesystem::path destination = session.home / "out";
    writeMaster(source);
    std::filesystem::create_directory(destination);
    auto environment = session.environment;
    environment["FALBRIN_HARNESS_EXPORT_TO"] = destination.string();
    environment["FALBRIN_HARNESS_LET_EXPORT_RUN"] = "1";
    const auto prlimit = test::findOnPath("prlimit");
    ASSERT_TRUE(prlimit) << "prlimit (util-linux) is needed";

    RunningProcess window({prlimit->string(), "--fsize=100000", harness, source.string()}, childSetup(environment));
    ASSERT_EQ(
        waitForLine(window, "export-failed", bound),
        "export-failed " + hex(falbrin::test::told(Message::fileTooLarge, FileRole::destination, destination).text))
        << window.errors();
    EXPECT_EQ(entriesOf(destination), std::vector<std::string>{});
    window.signal(SIGTERM);
    EXPECT_EQ(window.wait(bound).exitStatus, 128 + SIGTERM) << window.errors();
}

TEST(FalbrinProcess, ATerminationSignalClosesTheWindowWhileAFileChooserIsOpen) {
    Session session;
    auto environment = session.environment;
    environment["FALBRIN_HARNESS_CHOOSE_FILE"] = "1";
    RunningProcess window({harness}, childSetup(environment));
    ASSERT_TRUE(waitForLine(window, "choosing", bound)) << window.errors();
    window.signal(SIGTERM);
    EXPECT_EQ(window.wait(bound).exitStatus, 128 + SIGTERM) << window.errors();
}

TEST(FalbrinProcess, AFileHandedOverWhileTheFileChooserIsOpenIsNotOpened) {
    // The chooser's answer is for the window as it was when it opened; the second launch's file
    // would otherwise be read behind the dialog.
    Session session;
    auto environment = session.environment;
    environment["FALBRIN_HARNESS_CHOOSE_FILE"] = "1";
    RunningProcess window({harness}, childSetup(environment));
    ASSERT_TRUE(waitForLine(window, "choosing", bound)) << window.errors();
    const std::filesystem::path handed = session.home / "Mix.wav";
    writeMaster(handed);
    const auto second = RunningProcess({falbrin, handed.string()}, childSetup(session.environment)).wait(bound);
    EXPECT_EQ(second.exitStatus, 0) << second.err;

    // The window took the request before it answered; closing it waits for any reading it began.
    window.signal(SIGTERM);
    const auto run = window.wait(bound);
    EXPECT_EQ(run.exitStatus, 128 + SIGTERM) << run.err;
    EXPECT_EQ(run.out.find("inspect "), std::string::npos) << run.out;
}

/// Ignores or blocks one signal in this thread, as a test runner might, until it goes.
class RunnerSignal {
public:
    RunnerSignal(int number, bool block) : number_(number), block_(block) {
        sigset_t only;
        sigemptyset(&only);
        sigaddset(&only, number);
        if (block_) {
            ::pthread_sigmask(SIG_BLOCK, &only, &mask_);
        } else {
            struct sigaction ignore {};
            ignore.sa_handler = SIG_IGN;
            ::sigaction(number, &ignore, &action_);
        }
    }
    RunnerSignal(const RunnerSignal&) = delete;
    RunnerSignal& operator=(const RunnerSignal&) = delete;
    ~RunnerSignal() {
        if (block_) {
            ::pthread_sigmask(SIG_SETMASK, &mask_, nullptr);
        } else {
            ::sigaction(number_, &action_, nullptr);
        }
    }

private:
    int number_;
    bool block_;
    sigset_t mask_{};
    struct sigaction action_ {};
};

TEST(ShellChildren, StartWithEverySignalAtItsDefaultWhateverTheRunnerSet) {
    struct Case {
        const char* name;
        int signal;
        bool block;
    };
    for (const Case& c : {Case{"HUP", SIGHUP, false}, Case{"TERM", SIGTERM, true}}) {
        SCOPED_TRACE(c.name);
        const RunnerSignal runner(c.signal, c.block);
        const std::vector<std::string> argv{"/bin/sh", "-c", std::string("kill -") + c.name + " $$; exit 7"};
        EXPECT_EQ(RunningProcess(argv).wait(bound).exitStatus, 7) << "the runner's setting is inherited by default";
        EXPECT_EQ(RunningProcess(argv, childSetup({})).wait(bound).endingSignal, c.signal);
    }
}

}  // namespace
}  // namespace falbrin::app
