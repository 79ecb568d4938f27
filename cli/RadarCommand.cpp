#include <signal.h>

#include <atomic>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <ostream>
#include <string>
#include <system_error>
#include <vector>

#include "Arguments.hpp"
#include "Command.hpp"
#include "Json.hpp"
#include "Parallel.hpp"
#include "RadarSvg.hpp"
#include "falbrin/core/AudioSplitter.hpp"
#include "falbrin/core/FileRadar.hpp"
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

// Without a detected order the analysis refuses with its own message.
ChannelOrder orderFor(OrderChoice choice, const AudioDescriptor& descriptor) {
    switch (choice) {
        case OrderChoice::smpte: return Channel::smpte();
        case OrderChoice::film: return Channel::film();
        case OrderChoice::automatic: break;
    }
    return descriptor.detectedOrder.value_or(ChannelOrder{});
}

int parseInteger(std::string_view text, int low, int high, const char* what) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size() || value < low || value > high) {
        throw UsageError(std::string(what));
    }
    return value;
}

// Ctrl-C only raises this flag; every running analysis polls it between blocks and stops.
std::atomic<bool> interruptRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void onRadarInterrupt(int) { interruptRequested.store(true); }

class InterruptScope {
public:
    InterruptScope() {
        struct sigaction action {};
        action.sa_handler = onRadarInterrupt;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction(SIGINT, &action, &previousInt_);
        ::sigaction(SIGTERM, &action, &previousTerm_);
    }
    InterruptScope(const InterruptScope&) = delete;
    InterruptScope& operator=(const InterruptScope&) = delete;
    ~InterruptScope() {
        ::sigaction(SIGINT, &previousInt_, nullptr);
        ::sigaction(SIGTERM, &previousTerm_, nullptr);
    }

private:
    struct sigaction previousInt_ {};
    struct sigaction previousTerm_ {};
};

/// One bar over all files on standard error, drawn only on a terminal.
class ProgressBar {
public:
    ProgressBar(std::ostream& stream, bool enabled, std::size_t files)
        : stream_(stream), enabled_(enabled), percents_(files, 0) {}

    void update(std::size_t file, int percent) {
        if (!enabled_) return;
        const std::lock_guard lock(mutex_);
        percents_[file] = percent;
        long sum = 0;
        for (const int p : percents_) sum += p;
        const int shown = static_cast<int>(sum / static_cast<long>(percents_.size()));
        if (shown == shown_) return;
        shown_ = shown;
        constexpr int width = 30;
        const int filled = shown * width / 100;
        stream_ << "\r[" << std::string(static_cast<std::size_t>(filled), '#')
                << std::string(static_cast<std::size_t>(width - filled), '-') << "] " << shown << "%" << std::flush;
        drawn_ = true;
    }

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
    std::vector<int> percents_;
    int shown_ = -1;
    bool drawn_ = false;
};

/// The shortest text that reads back as the same 32-bit float; null for NaN or infinity.
std::string floatJson(float value) {
    if (!std::isfinite(value)) return "null";
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::string optionalJson(const std::optional<float>& value) { return value ? floatJson(*value) : "null"; }

std::string json(const FileRadar& radar, const std::filesystem::path& url) {
    std::vector<std::string> columns;
    columns.reserve(radar.columns.size());
    for (const float c : radar.columns) columns.push_back(floatJson(c));
    return JsonObject()
        .add("url", url.string())
        .add("duration", radar.duration)
        .addRaw("integrated", optionalJson(radar.integrated))
        .addRaw("range", optionalJson(radar.range))
        .addRaw("momentary", optionalJson(radar.momentary))
        .add("hasShortTerm", radar.hasShortTerm())
        .addRaw("columns", jsonArray(columns))
        .str();
}

std::string reading(const std::optional<float>& value, const char* unit) {
    if (!value) return "—";
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.1f %s", static_cast<double>(*value), unit);
    return buffer;
}

std::string summary(const FileRadar& radar, const std::filesystem::path& url) {
    char duration[32];
    std::snprintf(duration, sizeof duration, "%.3f s", radar.duration);
    return url.string() + "\n  integrated " + reading(radar.integrated, "LUFS") + ", range " +
           reading(radar.range, "LU") + ", momentary " + reading(radar.momentary, "LUFS") + ", duration " + duration +
           (radar.hasShortTerm() ? "" : " (too short for short-term loudness)") + "\n";
}

/// Where the disc of file `index` of `count` goes: OUT itself for one file, OUT-<n>.svg for several.
std::filesystem::path svgPath(const std::filesystem::path& out, std::size_t index, std::size_t count) {
    if (count == 1) return out;
    std::filesystem::path path = out;
    path.replace_filename(out.stem().string() + "-" + std::to_string(index + 1) + ".svg");
    return path;
}

/// Writes the document beside its destination first, then moves it into place, so an interrupted
/// run never leaves half a file.
void writeSvg(const std::filesystem::path& path, const std::string& document) {
    std::filesystem::path partial = path;
    partial += ".partial";
    {
        std::ofstream stream(partial, std::ios::binary | std::ios::trunc);
        stream << document;
        stream.close();
        if (!stream) {
            std::error_code ignored;
            std::filesystem::remove(partial, ignored);
            throw SplitError::message("无法写入 SVG 文件：" + path.string());
        }
    }
    std::error_code error;
    std::filesystem::rename(partial, path, error);
    if (error) {
        std::filesystem::remove(partial, error);
        throw SplitError::message("无法写入 SVG 文件：" + path.string());
    }
}

}  // namespace

int radarCommand(std::span<const std::string> arguments, const Streams& streams) {
    bool asJson = false;
    unsigned jobs = defaultJobs();
    OrderChoice choice = OrderChoice::automatic;
    std::string svgText;
    int target = -23;
    int resolution = 2;
    ArgumentParser parser;
    parser.flag("--json", asJson);
    parser.option("--jobs", [&jobs](std::string_view value) { jobs = parseJobs(value); });
    parser.option("--order", [&choice](std::string_view value) { choice = parseOrder(value); });
    parser.option("--svg", svgText);
    parser.option("--target", [&target](std::string_view value) {
        target = parseInteger(value, -70, 0, "--target must be a whole number of LUFS from -70 to 0");
    });
    parser.option("--resolution", [&resolution](std::string_view value) {
        resolution = parseInteger(value, 0, 5, "--resolution must be 0 to 5");
    });
    const std::vector<std::string> files = parser.parse(arguments);
    if (files.empty()) throw UsageError("no FILE given");

    std::error_code ignored;
    std::vector<std::filesystem::path> urls;
    for (const auto& file : files) urls.push_back(std::filesystem::absolute(file, ignored));

    ProgressBar bar(streams.err, streams.errIsTerminal, files.size());
    bool anyFailed = false;
    interruptRequested.store(false);
    {
        const InterruptScope scope;
        const auto cancelled = [] { return interruptRequested.load(); };
        runInOrder<FileRadar>(
            files.size(), jobs,
            [&](std::size_t i) {
                if (cancelled()) throw CancellationError();
                const AudioDescriptor descriptor = AudioSplitter::inspect(urls[i]);
                FileRadar radar = FileRadar::analyse(descriptor, orderFor(choice, descriptor), cancelled,
                                                     [&bar, i](int percent) { bar.update(i, percent); });
                bar.update(i, 100);
                if (!svgText.empty()) {
                    writeSvg(svgPath(svgText, i, files.size()), radarSvg(radar, target, resolution));
                }
                return radar;
            },
            [&](std::size_t i, Outcome<FileRadar>& outcome) {
                if (outcome.value) {
                    const std::string text =
                        asJson ? json(*outcome.value, urls[i]) + "\n" : summary(*outcome.value, urls[i]);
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
    if (interruptRequested.load()) return exitInterrupted;
    return anyFailed ? exitFailure : exitSuccess;
}

}  // namespace falbrin::cli
