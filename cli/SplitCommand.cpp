#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "Arguments.hpp"
#include "Command.hpp"
#include "Json.hpp"
#include "Parallel.hpp"
#include "falbrin/core/AudioSplitter.hpp"
#include "falbrin/core/ExportCancellation.hpp"
#include "falbrin/core/SplitError.hpp"

namespace falbrin::cli {

namespace {

enum class OrderChoice { automatic, smpte, film };

OrderChoice parseOrder(std::string_view text) {
    if (text == "automatic") return OrderChoice::automatic;
    if (text == "smpte") return OrderChoice::smpte;
    if (text == "film") return OrderChoice::film;
    throw UsageError("--order must be automatic, smpte or film");
}

// An empty order, when nothing was detected, makes the split refuse with its own message.
ChannelOrder orderFor(OrderChoice choice, const AudioDescriptor& descriptor) {
    switch (choice) {
        case OrderChoice::smpte: return Channel::smpte();
        case OrderChoice::film: return Channel::film();
        case OrderChoice::automatic: break;
    }
    return descriptor.detectedOrder.value_or(ChannelOrder{});
}

// --- Ctrl-C ------------------------------------------------------------------------------------
// The handler may only do async-signal-safe things, so it writes one byte to a pipe; a watcher
// thread reads it and cancels the running exports through their flags (which take a lock).

std::atomic<int> interruptPipeWrite{-1};  // the one piece of process state a signal handler needs
std::atomic<bool> interrupted{false};

extern "C" void onInterrupt(int) {
    interrupted.store(true);
    const int fd = interruptPipeWrite.load();
    if (fd >= 0) {
        const char byte = 'i';
        const int saved = errno;
        (void)!::write(fd, &byte, 1);
        errno = saved;
    }
}

class InterruptWatcher {
public:
    explicit InterruptWatcher(std::vector<std::unique_ptr<ExportCancellation>>& cancellations)
        : cancellations_(cancellations) {
        if (::pipe2(pipe_, O_CLOEXEC) != 0) return;
        interruptPipeWrite.store(pipe_[1]);
        struct sigaction action {};
        action.sa_handler = onInterrupt;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction(SIGINT, &action, &previousInt_);
        ::sigaction(SIGTERM, &action, &previousTerm_);
        thread_ = std::jthread([this] { watch(); });
    }
    InterruptWatcher(const InterruptWatcher&) = delete;
    InterruptWatcher& operator=(const InterruptWatcher&) = delete;
    ~InterruptWatcher() {
        if (!thread_.joinable()) return;
        ::sigaction(SIGINT, &previousInt_, nullptr);
        ::sigaction(SIGTERM, &previousTerm_, nullptr);
        const char stop = 's';
        (void)!::write(pipe_[1], &stop, 1);
        thread_.join();
        interruptPipeWrite.store(-1);
        ::close(pipe_[0]);
        ::close(pipe_[1]);
    }

private:
    void watch() {
        for (;;) {
            char byte = 0;
            const ssize_t n = ::read(pipe_[0], &byte, 1);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0 || byte == 's') return;
            for (auto& cancellation : cancellations_) cancellation->cancel();
        }
    }

    std::vector<std::unique_ptr<ExportCancellation>>& cancellations_;
    int pipe_[2] = {-1, -1};
    struct sigaction previousInt_ {};
    struct sigaction previousTerm_ {};
    std::jthread thread_;
};

// --- Progress ----------------------------------------------------------------------------------

/// One bar for all files on standard error; only drawn on a terminal.
class ProgressBar {
public:
    ProgressBar(std::ostream& stream, bool enabled, std::size_t files)
        : stream_(stream), enabled_(enabled), fractions_(files, 0.0) {}

    void update(std::size_t file, double fraction) {
        if (!enabled_) return;
        const std::lock_guard lock(mutex_);
        fractions_[file] = fraction;
        double sum = 0;
        for (const double f : fractions_) sum += f;
        const int percent = static_cast<int>(100.0 * sum / static_cast<double>(fractions_.size()));
        if (percent == shown_) return;
        shown_ = percent;
        constexpr int width = 30;
        const int filled = percent * width / 100;
        stream_ << "\r[" << std::string(static_cast<std::size_t>(filled), '#')
                << std::string(static_cast<std::size_t>(width - filled), '-') << "] " << percent << "%" << std::flush;
        drawn_ = true;
    }

    /// Writes a line to the bar's stream, clearing the bar first.
    void print(const std::string& line) {
        const std::lock_guard lock(mutex_);
        clearLocked();
        stream_ << line << std::flush;
    }

    void finish() {
        const std::lock_guard lock(mutex_);
        clearLocked();
    }

private:
    void clearLocked() {
        if (!drawn_) return;
        stream_ << "\r\033[K";
        drawn_ = false;
        shown_ = -1;
    }

    std::ostream& stream_;
    bool enabled_;
    std::mutex mutex_;
    std::vector<double> fractions_;
    int shown_ = -1;
    bool drawn_ = false;
};

std::string json(const SplitResult& result, const std::filesystem::path& url) {
    std::vector<std::string> files;
    for (const auto& file : result.files) files.push_back(jsonString(file.string()));
    return JsonObject()
        .add("url", url.string())
        .add("directory", result.directory.string())
        .addRaw("files", jsonArray(files))
        .add("frames", result.frames)
        .str();
}

std::string summary(const SplitResult& result, const std::filesystem::path& url) {
    std::string text = url.string() + "\n  -> " + result.directory.string() + " (" + std::to_string(result.frames) +
                       " frames)\n";
    for (const auto& file : result.files) text += "     " + file.filename().string() + "\n";
    return text;
}

}  // namespace

int splitCommand(std::span<const std::string> arguments, const Streams& streams) {
    bool asJson = false;
    unsigned jobs = defaultJobs();
    OrderChoice choice = OrderChoice::automatic;
    std::string destinationText;
    ArgumentParser parser;
    parser.flag("--json", asJson);
    parser.option("--jobs", [&jobs](std::string_view value) { jobs = parseJobs(value); });
    parser.option("--order", [&choice](std::string_view value) { choice = parseOrder(value); });
    parser.option("--to", destinationText);
    const std::vector<std::string> files = parser.parse(arguments);
    if (destinationText.empty()) throw UsageError("--to DIR is required");
    if (files.empty()) throw UsageError("no FILE given");

    std::error_code ignored;
    const std::filesystem::path destination = std::filesystem::absolute(destinationText, ignored);
    std::vector<std::filesystem::path> urls;
    for (const auto& file : files) urls.push_back(std::filesystem::absolute(file, ignored));

    std::vector<std::unique_ptr<ExportCancellation>> cancellations;
    for (std::size_t i = 0; i < files.size(); ++i) cancellations.push_back(std::make_unique<ExportCancellation>());
    ProgressBar bar(streams.err, streams.errIsTerminal, files.size());
    bool anyFailed = false;
    {
        const InterruptWatcher watcher(cancellations);
        runInOrder<SplitResult>(
            files.size(), jobs,
            [&](std::size_t i) {
                const ExportCancellation& cancellation = *cancellations[i];
                if (cancellation.isCancelled()) throw SplitError::cancelled();
                const AudioDescriptor descriptor = AudioSplitter::inspect(urls[i]);
                return AudioSplitter::split(descriptor, orderFor(choice, descriptor), destination, cancellation,
                                            [&bar, i](double fraction) { bar.update(i, fraction); });
            },
            [&](std::size_t i, Outcome<SplitResult>& outcome) {
                if (outcome.value) {
                    const std::string text = asJson ? json(*outcome.value, urls[i]) + "\n" : summary(*outcome.value, urls[i]);
                    bar.finish();
                    streams.out << text << std::flush;
                    return;
                }
                anyFailed = true;
                if (asJson) {
                    bar.finish();
                    streams.out << JsonObject().add("url", urls[i].string()).add("error", outcome.error).str() << "\n"
                                << std::flush;
                }
                bar.print(files[i] + ": " + outcome.error + "\n");
            });
    }
    bar.finish();
    if (interrupted.load()) return exitInterrupted;
    return anyFailed ? exitFailure : exitSuccess;
}

}  // namespace falbrin::cli
