// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <future>
#include <optional>
#include <vector>

#include <QCoreApplication>
#include <QElapsedTimer>

#include "HandOverMessage.hpp"
#include "ShellTesting.hpp"
#include "SingleInstance.hpp"

#ifndef SECBIT_NO_SETUID_FIXUP
#define SECBIT_NO_SETUID_FIXUP (1 << 2)
#endif

namespace falbrin::app {
namespace {

using testing::foreignUserId;
using testing::makeFolder;
using testing::TemporaryFolder;
using Paths = std::vector<std::filesystem::path>;

constexpr int eventWaitMs = 10000;

/// Runs the event loop until `done` holds; false when it did not within the bound.
bool processEventsUntil(const std::function<bool()>& done, int boundMs = eventWaitMs) {
    QElapsedTimer elapsed;
    elapsed.start();
    while (!done()) {
        if (elapsed.elapsed() > boundMs) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

/// A raw client socket of this process: whatever a misbehaving launch might do.
class RawClient {
public:
    // Never blocks, not even on a full queue of connections (connected() is then false).
    explicit RawClient(const std::filesystem::path& socket)
        : fd_(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0)) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socket.c_str());
        connected_ = ::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    }
    ~RawClient() { ::close(fd_); }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    [[nodiscard]] bool connected() const noexcept { return connected_; }
    void send(std::string_view bytes) const { (void)!::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL); }

    /// True once the listener has closed this connection (or never took it); `answer` gets what it
    /// sent before.
    bool closedByPeer(std::string* answer = nullptr) const {
        if (!connected_) {
            return true;
        }
        char buffer[64];
        while (true) {
            const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
            if (n > 0) {
                if (answer != nullptr) {
                    answer->append(buffer, static_cast<std::size_t>(n));
                }
                continue;
            }
            return n == 0 || errno == ECONNRESET;
        }
    }

private:
    int fd_;
    bool connected_ = false;
};

struct Listening {
    TemporaryFolder folder;
    std::filesystem::path socket = folder / "falbrin.socket";
    SingleInstance instance;
    std::optional<Paths> received;

    explicit Listening(SingleInstance::Limits limits = {}) : instance(folder.path(), limits) {
        instance.onFiles = [this](const Paths& files) { received = files; };
    }
};

/// Hands `files` over from another thread while this one runs the listener's events.
bool handOverWhileListening(Listening& listening, const Paths& files) {
    auto handed =
        std::async(std::launch::async, [&] { return SingleInstance(listening.folder.path()).handOver(files); });
    processEventsUntil([&] { return handed.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
    return handed.get();
}

TEST(SingleInstance, HandsOverAnyPathByteForByte) {
    Listening listening;
    ASSERT_FALSE(SingleInstance(listening.folder.path()).handOver({"/x.wav"}, 500)) << "nobody listens yet";
    ASSERT_TRUE(listening.instance.listen());
    const Paths files = {"/tmp/mix\nline.wav", std::string("/tmp/caf\xFF\xFE.wav"), "/media/Reel 1 mix.wav"};
    EXPECT_TRUE(handOverWhileListening(listening, files));
    EXPECT_EQ(listening.received, files);

    listening.received.reset();
    EXPECT_TRUE(handOverWhileListening(listening, {}));
    EXPECT_EQ(listening.received, Paths{}) << "no file: the window comes forward";
}

TEST(SingleInstance, NeitherHandsOverNorListensOutsideAPrivateFolder) {
    const TemporaryFolder root;
    struct Case {
        const char* name;
        unsigned mode;
        std::optional<unsigned> owner;
    };
    std::vector<Case> cases{{"open to others", 0755, std::nullopt}};
    // Only root can give a folder away; an ordinary user's own 0700 folder is private, and handing
    // over into it is right.
    if (testing::canActAsAnotherUser()) {
        cases.push_back({"made by another user", 0700, foreignUserId});
    }
    for (const auto& c : cases) {
        const std::filesystem::path folder = root / c.name;
        makeFolder(folder, 0700);
        // A listener someone left there: it must never hear from us.
        const int decoy = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", (folder / "falbrin.socket").c_str());
        ASSERT_EQ(::bind(decoy, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        ASSERT_EQ(::listen(decoy, 4), 0);
        makeFolder(folder, c.mode, c.owner);

        SingleInstance instance(folder);
        EXPECT_FALSE(instance.handOver({"/secret/Mix.wav"}, 500)) << c.name;
        EXPECT_FALSE(instance.listen()) << c.name;
        EXPECT_LT(::accept(decoy, nullptr, nullptr), 0) << c.name << ": the decoy was called";
        ::close(decoy);
    }
    SingleInstance nowhere(std::nullopt);
    EXPECT_FALSE(nowhere.handOver({"/x.wav"}, 500));
    EXPECT_FALSE(nowhere.listen());
}

TEST(SingleInstance, ReplacesASocketLeftByADeadInstance) {
    Listening listening;
    {
        const int stale = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", listening.socket.c_str());
        ASSERT_EQ(::bind(stale, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        ::close(stale);  // bound, never listening: what a crash leaves
    }
    ASSERT_TRUE(listening.instance.listen());
    EXPECT_TRUE(handOverWhileListening(listening, {"/x.wav"}));
}

TEST(SingleInstance, LeavesTheSocketOfALiveWindowToIt) {
    Listening listening;
    ASSERT_TRUE(listening.instance.listen());
    SingleInstance second(listening.folder.path());
    EXPECT_FALSE(second.listen());
    EXPECT_TRUE(handOverWhileListening(listening, {"/x.wav"}));
    EXPECT_EQ(listening.received, Paths{"/x.wav"});
}

TEST(SingleInstance, OnceClosingStartsALaunchGetsNoAnswerAndOpensItsOwnWindow) {
    Listening listening;
    ASSERT_TRUE(listening.instance.listen());
    // A launch already talking when closing starts.
    RawClient early(listening.socket);
    ASSERT_TRUE(early.connected());
    ASSERT_TRUE(processEventsUntil([&] { return listening.instance.connectionCount() == 1; }));

    listening.instance.stopListening();
    EXPECT_FALSE(std::filesystem::exists(listening.socket));
    early.send(handover::encodeRequest({"/x.wav"}));
    std::string answer;
    EXPECT_TRUE(processEventsUntil([&] { return early.closedByPeer(&answer); }));
    EXPECT_EQ(answer, "");
    EXPECT_FALSE(SingleInstance(listening.folder.path()).handOver({"/x.wav"}, 500));
    QCoreApplication::processEvents();
    EXPECT_FALSE(listening.received.has_value());
}

TEST(SingleInstance, DropsRequestsThatAreNotOneWellFormedRequest) {
    Listening listening;
    ASSERT_TRUE(listening.instance.listen());
    const std::string cases[] = {
        "/x.wav\n\n",
        handover::encodeRequest({"/x.wav"}) + "/",
        std::string(handover::maximumRequestBytes + 1024, 'F'),
    };
    for (const std::string& bytes : cases) {
        RawClient client(listening.socket);
        client.send(bytes);
        std::string answer;
        EXPECT_TRUE(processEventsUntil([&] { return client.closedByPeer(&answer); })) << bytes.substr(0, 16);
        EXPECT_EQ(answer, "") << bytes.substr(0, 16);
    }
    EXPECT_FALSE(listening.received.has_value());
}

TEST(SingleInstance, BoundsConnectionsAndDropsSilentOnes) {
    const SingleInstance::Limits limits{4, std::chrono::milliseconds(300)};
    Listening listening(limits);
    ASSERT_TRUE(listening.instance.listen());
    std::vector<std::unique_ptr<RawClient>> silent;
    for (int i = 0; i < 40; ++i) {
        silent.push_back(std::make_unique<RawClient>(listening.socket));
    }
    int mostOpen = 0;
    // Every one is closed in the end: at once beyond the limit, after the silence otherwise.
    std::vector<bool> closed(silent.size(), false);
    EXPECT_TRUE(processEventsUntil([&] {
        mostOpen = std::max(mostOpen, listening.instance.connectionCount());
        for (std::size_t i = 0; i < silent.size(); ++i) {
            closed[i] = closed[i] || silent[i]->closedByPeer();
        }
        return std::all_of(closed.begin(), closed.end(), [](bool c) { return c; });
    }));
    EXPECT_LE(mostOpen, limits.connections);
    EXPECT_GT(mostOpen, 0);
    EXPECT_TRUE(processEventsUntil([&] { return listening.instance.connectionCount() == 0; }));
    // A well-behaved launch gets through once they are gone.
    EXPECT_TRUE(handOverWhileListening(listening, {"/x.wav"}));
    EXPECT_EQ(listening.received, Paths{"/x.wav"});
}

// In a forked child only system calls run: the test process has threads.
[[noreturn]] void exitChild(int status) { ::_exit(status); }

TEST(SingleInstance, IgnoresALaunchOfAnotherUser) {
    if (!testing::canActAsAnotherUser()) {
        GTEST_SKIP() << "needs root to connect as another user";
    }
    Listening listening;
    ASSERT_TRUE(listening.instance.listen());
    const std::string request = handover::encodeRequest({"/decoy.wav"});
    const std::string socket = listening.socket.string();
    for (const bool foreign : {true, false}) {
        const pid_t child = ::fork();
        if (child == 0) {
            ::alarm(20);
            // Keep the capabilities through the change of user, so that only the peer's id differs.
            if (foreign && (::prctl(PR_SET_SECUREBITS, SECBIT_NO_SETUID_FIXUP, 0, 0, 0) != 0 ||
                            ::setresuid(foreignUserId, foreignUserId, 0) != 0)) {
                exitChild(3);
            }
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::memcpy(address.sun_path, socket.c_str(), socket.size() + 1);
            if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
                exitChild(2);
            }
            (void)!::write(fd, request.data(), request.size());
            char answer = 0;
            exitChild(::read(fd, &answer, 1) == 1 && answer == handover::acknowledgement ? 0 : 1);
        }
        int status = -1;
        EXPECT_TRUE(processEventsUntil([&] { return ::waitpid(child, &status, WNOHANG) == child; }));
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), foreign ? 1 : 0) << (foreign ? "another user" : "the same user");
        EXPECT_EQ(listening.received.has_value(), !foreign);
        listening.received.reset();
    }
}

TEST(SingleInstance, HandsNothingToAListenerOfAnotherUser) {
    if (!testing::canActAsAnotherUser()) {
        GTEST_SKIP() << "needs root to listen as another user";
    }
    for (const bool foreign : {true, false}) {
        const TemporaryFolder folder;
        const std::string socket = (folder / "falbrin.socket").string();
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t child = ::fork();
        if (child == 0) {
            ::alarm(20);
            // Bound in the user's private folder, then listening as another user: what the peer
            // check must see through.
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::memcpy(address.sun_path, socket.c_str(), socket.size() + 1);
            if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
                exitChild(2);
            }
            if (foreign && ::setresuid(foreignUserId, foreignUserId, foreignUserId) != 0) {
                exitChild(3);
            }
            if (::listen(fd, 4) != 0) {
                exitChild(4);
            }
            (void)!::write(ready[1], "r", 1);
            const int peer = ::accept(fd, nullptr, nullptr);
            char buffer[256];
            (void)!::read(peer, buffer, sizeof buffer);
            (void)!::write(peer, &handover::acknowledgement, 1);
            exitChild(0);
        }
        ::close(ready[1]);
        pollfd wait{ready[0], POLLIN, 0};
        ASSERT_EQ(::poll(&wait, 1, eventWaitMs), 1);
        ::close(ready[0]);
        EXPECT_EQ(SingleInstance(folder.path()).handOver({"/secret/Mix.wav"}, 2000), !foreign)
            << (foreign ? "another user" : "the same user");
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
    }
}

}  // namespace
}  // namespace falbrin::app
