// SPDX-License-Identifier: MIT
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "Arguments.hpp"
#include "Command.hpp"
#include "DeliveryCheck.hpp"
#include "InterruptWatcher.hpp"
#include "Json.hpp"
#include "OrderOption.hpp"
#include "OutcomePrinter.hpp"
#include "Parallel.hpp"
#include "ProgressBar.hpp"
#include "RadarSvg.hpp"
#include "StandardsText.hpp"
#include "falbrin/core/AudioSplitter.hpp"
#include "falbrin/core/FileRadar.hpp"
#include "falbrin/core/SplitError.hpp"

namespace falbrin::cli {

namespace {

int parseInteger(std::string_view text, int low, int high, const char* what) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size() || value < low || value > high) {
        throw UsageError(std::string(what));
    }
    return value;
}

std::string json(const FileRadar& radar, const std::filesystem::path& url,
                 const std::optional<DeliveryVerdict>& verdict) {
    std::vector<std::string> columns;
    columns.reserve(radar.columns.size());
    for (const float c : radar.columns) {
        columns.push_back(jsonFloat(c));
    }
    JsonObject object;
    object.add("url", url.string())
        .add("duration", radar.duration)
        .addRaw("integrated", jsonFloat(radar.integrated))
        .addRaw("range", jsonFloat(radar.range))
        .addRaw("momentary", jsonFloat(radar.momentary))
        .add("hasShortTerm", radar.hasShortTerm())
        .addRaw("columns", jsonArray(columns))
        .addRaw("ebu", standardsJson(radar.standards));
    if (verdict) {
        object.addRaw("check", verdictJson(*verdict));
    }
    return object.str();
}

std::string reading(const std::optional<float>& value, const char* unit) {
    if (!value) {
        return "—";
    }
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.1f %s", static_cast<double>(*value), unit);
    return buffer;
}

std::string summary(const FileRadar& radar, const std::filesystem::path& url) {
    char duration[32];
    std::snprintf(duration, sizeof duration, "%.3f s", radar.duration);
    return url.string() + "\n  integrated " + reading(radar.integrated, "LUFS") + ", range " +
           reading(radar.range, "LU") + ", momentary " + reading(radar.momentary, "LUFS") + ", duration " + duration +
           (radar.hasShortTerm() ? "" : " (too short for short-term loudness)") + "\n" +
           standardsSummary(radar.standards);
}

/// Where the disc of file `index` of `count` goes: OUT itself for one file, OUT-<n>.svg for several.
std::filesystem::path svgPath(const std::filesystem::path& out, std::size_t index, std::size_t count) {
    if (count == 1) {
        return out;
    }
    std::filesystem::path path = out;
    path.replace_filename(out.stem().string() + "-" + std::to_string(index + 1) + ".svg");
    return path;
}

/// Refuses a destination that is already taken by anything, even a dangling link: an SVG never
/// replaces what stands under its name.
void refuseTakenSvg(const std::filesystem::path& path) {
    std::error_code error;
    if (std::filesystem::symlink_status(path, error).type() != std::filesystem::file_type::not_found) {
        throw SplitError::message(Message::svgExists, {path.native()});
    }
}

/// Owns one POSIX file descriptor.
class Descriptor {
public:
    explicit Descriptor(int fd) noexcept : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    [[nodiscard]] int get() const noexcept { return fd_; }
    /// Closes now; false when close reports a failed write.
    bool close() noexcept {
        const int fd = std::exchange(fd_, -1);
        return fd < 0 || ::close(fd) == 0;
    }

private:
    int fd_;
};

bool writeAll(int fd, std::string_view bytes) noexcept {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

/// Gives the finished `partial` the name `path` in one step, never replacing anything there: a hard
/// link fails on a taken name; where the file system has no hard links the name is claimed with an
/// exclusive create and the partial renamed over that empty file of our own. Returns 0 or an errno.
int publishWithoutReplacing(const std::filesystem::path& partial, const std::filesystem::path& path) noexcept {
    if (::link(partial.c_str(), path.c_str()) == 0) {
        ::unlink(partial.c_str());
        return 0;
    }
    if (errno != EPERM && errno != ENOTSUP && errno != EOPNOTSUPP && errno != EMLINK) {
        return errno;
    }
    Descriptor claim(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    if (claim.get() < 0) {
        return errno;
    }
    claim.close();
    if (::rename(partial.c_str(), path.c_str()) != 0) {
        const int error = errno;
        ::unlink(path.c_str());
        return error;
    }
    return 0;
}

/// Writes the document beside its destination first, under a fresh name of its own, then gives it
/// its name, so an interrupted run never leaves half a file and nothing that exists is replaced.
void writeSvg(const std::filesystem::path& path, const std::string& document) {
    refuseTakenSvg(path);
    std::string partial = path.string() + ".partial-XXXXXX";
    Descriptor file(::mkstemp(partial.data()));
    if (file.get() < 0) {
        throw SplitError::message(Message::svgWriteFailed, {path.native()});
    }
    const bool written = ::fchmod(file.get(), 0644) == 0 && writeAll(file.get(), document) && file.close();
    const int error = written ? publishWithoutReplacing(partial, path) : EIO;
    if (error != 0) {
        ::unlink(partial.c_str());
        if (error == EEXIST) {
            throw SplitError::message(Message::svgExists, {path.native()});
        }
        throw SplitError::message(Message::svgWriteFailed, {path.native()});
    }
}

}  // namespace

int radarCommand(std::span<const std::string> arguments, const Streams& streams) {
    bool asJson = false;
    unsigned jobs = defaultJobs();
    OrderPreset choice = OrderPreset::automatic;
    std::string svgText;
    int target = -23;
    int resolution = 2;
    ArgumentParser parser;
    parser.flag("--json", asJson);
    parser.option("--jobs", [&jobs](std::string_view value) { jobs = parseJobs(value); });
    parser.option("--order", [&choice](std::string_view value) { choice = parseOrder(value); });
    parser.option("--svg", svgText);
    std::optional<DeliveryStandard> check;
    parser.option("--check", [&check](std::string_view value) { check = parseDeliveryStandard(value); });
    parser.option("--target", [&target](std::string_view value) {
        target = parseInteger(value, -70, 0, "--target must be a whole number of LUFS from -70 to 0");
    });
    parser.option("--resolution", [&resolution](std::string_view value) {
        resolution = parseInteger(value, 0, 5, "--resolution must be 0 to 5");
    });
    const std::vector<std::string> files = parser.parse(arguments);
    if (files.empty()) {
        throw UsageError("no FILE given");
    }

    std::error_code ignored;
    std::vector<std::filesystem::path> urls;
    for (const auto& file : files) {
        urls.push_back(std::filesystem::absolute(file, ignored));
    }

    // Files analysed side by side share the cores; one file alone takes all it may run on (0).
    const std::size_t sideBySide = std::min<std::size_t>(std::max(jobs, 1u), files.size());
    const int analysisThreads =
        sideBySide == 1 ? 0 : static_cast<int>(std::max<std::size_t>(1, defaultJobs() / sideBySide));

    ProgressBar bar(streams.err, streams.errIsTerminal, files.size());
    bool anyOutOfLimits = false;
    OutcomePrinter printer(streams, asJson, bar);
    {
        // Ctrl-C raises the watcher's flag, which every running analysis polls between blocks.
        const InterruptWatcher watcher;
        const auto cancelled = [] { return InterruptWatcher::interrupted(); };
        runInOrder<FileRadar>(
            files.size(), jobs,
            [&](std::size_t i) {
                if (cancelled()) {
                    throw CancellationError();
                }
                if (!svgText.empty()) {
                    refuseTakenSvg(svgPath(svgText, i, files.size()));  // before a long analysis, not after
                }
                const AudioDescriptor descriptor = AudioSplitter::inspect(urls[i]);
                FileRadar radar = FileRadar::analyse(
                    descriptor, orderFor(choice, descriptor), cancelled,
                    [&bar, i](int percent) { bar.update(i, percent / 100.0); }, analysisThreads);
                bar.update(i, 1.0);
                if (!svgText.empty()) {
                    writeSvg(svgPath(svgText, i, files.size()), radarSvg(radar, target, resolution));
                }
                return radar;
            },
            [&](std::size_t i, Outcome<FileRadar>& outcome) {
                if (outcome.value) {
                    std::optional<DeliveryVerdict> verdict;
                    if (check) {
                        verdict = checkDelivery(outcome.value->standards, *check);
                        anyOutOfLimits = anyOutOfLimits || !verdict->passed();
                    }
                    printer.success(asJson ? json(*outcome.value, urls[i], verdict) + "\n"
                                           : summary(*outcome.value, urls[i]) + (verdict ? verdictText(*verdict) : ""));
                } else {
                    printer.failure(files[i], urls[i], outcome.error);
                }
            });
    }
    bar.finish();
    if (InterruptWatcher::interrupted()) {
        return InterruptWatcher::exitStatus();
    }
    // A file that could not be measured outweighs one measured out of limits: its own verdict is unknown.
    if (printer.anyFailed()) {
        return exitFailure;
    }
    return anyOutOfLimits ? exitOutOfLimits : exitSuccess;
}

}  // namespace falbrin::cli
