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
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "Arguments.hpp"
#include "Command.hpp"
#include "DeliveryCheck.hpp"
#include "EarlyStop.hpp"
#include "InterruptWatcher.hpp"
#include "Json.hpp"
#include "NormalPath.hpp"
#include "OrderOption.hpp"
#include "OutcomePrinter.hpp"
#include "Parallel.hpp"
#include "PlainText.hpp"
#include "ProgressBar.hpp"
#include "RadarSvg.hpp"
#include "SourceFiles.hpp"
#include "StandardsText.hpp"
#include "falbrin/core/AudioSplitter.hpp"
#include "falbrin/core/FileRadar.hpp"
#include "falbrin/core/SplitError.hpp"
#include "falbrin/core/UsableCores.hpp"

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

/// One analysis, the layout of its file and the order it was made with.
struct RadarOutcome {
    FileRadar radar;
    Layout layout;
    ResolvedOrder order;
};

std::string json(const RadarOutcome& outcome, const std::filesystem::path& url,
                 const std::optional<DeliveryVerdict>& verdict) {
    const FileRadar& radar = outcome.radar;
    std::vector<std::string> columns;
    columns.reserve(radar.columns.size());
    for (const float c : radar.columns) {
        columns.push_back(jsonFloat(c));
    }
    JsonObject object;
    object.addPath("url", url)
        .add("layout", outcome.layout.rawValue())
        .add("duration", radar.duration)
        .addRaw("integrated", jsonFloat(radar.integrated))
        .addRaw("range", jsonFloat(radar.range))
        .addRaw("momentary", jsonFloat(radar.momentary))
        .add("hasShortTerm", radar.hasShortTerm())
        .addRaw("columns", jsonArray(columns))
        .addRaw("order", orderJson(outcome.order.order))
        .add("orderSource", orderSourceName(outcome.order.source))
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

std::string summary(const RadarOutcome& outcome, const std::filesystem::path& url) {
    const FileRadar& radar = outcome.radar;
    char duration[32];
    std::snprintf(duration, sizeof duration, "%.3f s", radar.duration);
    return plainText(url.native()) + "\n  layout " + layoutText(outcome.layout) + "\n  order " +
           orderText(outcome.order.order) + " (" + std::string(orderSourceName(outcome.order.source)) +
           ")\n  radar integrated " + reading(radar.integrated, "LUFS") + ", range " + reading(radar.range, "LU") +
           ", momentary " + reading(radar.momentary, "LUFS") + ", duration " + duration +
           (radar.hasShortTerm() ? "" : " (too short for short-term loudness)") + "\n" +
           standardsSummary(radar.standards);
}

/// A file the command writes beside its output: the disc as SVG or the loudness log as CSV, with the
/// extension of its numbered names and the failures it reports.
struct SideFile {
    const char* extension;
    Message exists;
    Message writeFailed;
};

constexpr SideFile svgFile{".svg", Message::svgExists, Message::svgWriteFailed};
constexpr SideFile logFile{".csv", Message::logExists, Message::logWriteFailed};

/// Where the side file of file `index` of `count` goes: OUT itself for one file, OUT-<n>.svg (.csv)
/// for several, in normal form and relative when OUT is.
std::filesystem::path sidePath(const std::filesystem::path& given, std::size_t index, std::size_t count,
                               const SideFile& kind) {
    const std::filesystem::path out = normalPath(given);
    if (count == 1) {
        return out;
    }
    std::filesystem::path path = out;
    path.replace_filename(out.stem().string() + "-" + std::to_string(index + 1) + kind.extension);
    return path;
}

/// Refuses a destination that is already taken by anything, even a dangling link: a side file never
/// replaces what stands under its name.
void refuseTaken(const std::filesystem::path& path, const SideFile& kind) {
    std::error_code error;
    if (std::filesystem::symlink_status(path, error).type() != std::filesystem::file_type::not_found) {
        throw SplitError::message(kind.exists, {path.native()});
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
void writeSideFile(const std::filesystem::path& path, const std::string& document, const SideFile& kind) {
    refuseTaken(path, kind);
    std::string partial = path.string() + ".partial-XXXXXX";
    Descriptor file(::mkstemp(partial.data()));
    if (file.get() < 0) {
        throw SplitError::message(kind.writeFailed, {path.native()});
    }
    const bool written = ::fchmod(file.get(), 0644) == 0 && writeAll(file.get(), document) && file.close();
    const int error = written ? publishWithoutReplacing(partial, path) : EIO;
    if (error != 0) {
        ::unlink(partial.c_str());
        if (error == EEXIST) {
            throw SplitError::message(kind.exists, {path.native()});
        }
        throw SplitError::message(kind.writeFailed, {path.native()});
    }
}

struct RadarOptions {
    bool asJson = false;
    bool quiet = false;
    unsigned jobs = 1;
    OrderOptions order;
    std::string svg;
    std::string log;
    int target = -23;
    int resolution = 2;
    std::optional<DeliveryProfile> check;
    SourceArguments sources;
};

int radar(const RadarOptions& options, const Streams& streams) {
    if (options.sources.paths.empty()) {
        throw UsageError("no FILE given");
    }
    const std::vector<SourceFile> sources = expandSources(options.sources);
    const std::size_t count = sources.size();
    const bool asJson = options.asJson;
    const std::string& svgText = options.svg;
    const unsigned jobs = options.jobs;

    // Files analysed side by side share the cores this process may run on.
    const std::size_t sideBySide = std::min<std::size_t>(std::max(jobs, 1u), count);
    const int analysisThreads = FileRadar::automaticThreads(usableCores(), static_cast<int>(sideBySide));

    ProgressBar bar(streams.err, streams.errIsTerminal && !options.quiet, count);
    bool anyOutOfLimits = false;
    OutcomePrinter printer(streams, asJson, bar);
    // An interrupt, or a standard output nobody reads any more, stops the analyses, which poll
    // for it between blocks.
    EarlyStop stop;
    {
        const InterruptWatcher watcher = stop.watch();
        const auto cancelled = [&stop] { return stop.stopped(); };
        runInOrder<RadarOutcome>(
            count, jobs,
            [&](std::size_t i) {
                if (cancelled()) {
                    throw CancellationError();
                }
                // Before a long analysis, not after.
                if (!svgText.empty()) {
                    refuseTaken(sidePath(svgText, i, count, svgFile), svgFile);
                }
                if (!options.log.empty()) {
                    refuseTaken(sidePath(options.log, i, count, logFile), logFile);
                }
                sources[i].throwIfFailed();
                const AudioDescriptor descriptor = AudioSplitter::inspect(sources[i].url);
                ResolvedOrder order = options.order.resolve(descriptor);
                FileRadar radar = FileRadar::analyse(
                    descriptor, order.order, cancelled, [&bar, i](int percent) { bar.update(i, percent / 100.0); },
                    analysisThreads);
                bar.update(i, 1.0);
                if (!svgText.empty()) {
                    writeSideFile(sidePath(svgText, i, count, svgFile),
                                  radarSvg(radar, options.target, options.resolution), svgFile);
                }
                if (!options.log.empty()) {
                    writeSideFile(sidePath(options.log, i, count, logFile), loudnessLogCsv(radar.standards), logFile);
                }
                return RadarOutcome{std::move(radar), descriptor.layout, std::move(order)};
            },
            [&](std::size_t i, Outcome<RadarOutcome>& outcome) {
                if (outcome.value) {
                    std::optional<DeliveryVerdict> verdict;
                    if (options.check) {
                        verdict = checkDelivery(outcome.value->radar.standards, *options.check);
                        anyOutOfLimits = anyOutOfLimits || !verdict->passed();
                    }
                    printer.success(asJson ? json(*outcome.value, sources[i].url, verdict) + "\n"
                                           : summary(*outcome.value, sources[i].url) +
                                                 (verdict ? verdictText(*verdict) : ""));
                } else {
                    printer.failure(sources[i].shown, sources[i].url, outcome.error);
                }
                stop.afterOutcome(streams.out, outcome.cancelled);
            });
    }
    bar.finish();
    if (InterruptWatcher::interrupted()) {
        return InterruptWatcher::exitStatus();
    }
    // A file that could not be measured outweighs one measured out of limits: its own verdict is unknown.
    if (stop.reportLostOutput(bar, "分析") || printer.anyFailed()) {
        return exitFailure;
    }
    return anyOutOfLimits ? exitOutOfLimits : exitSuccess;
}

}  // namespace

CommandRun defineRadar(CLI::App& app) {
    auto options = std::make_shared<RadarOptions>();
    addOrderOptions(app, options->order);
    addJsonFlag(app, options->asJson);
    addValueOption(app, "--svg", "OUT.svg", "also draw the disc as SVG (OUT-1.svg, OUT-2.svg ... for several files)",
                   [options](const std::string& value) { options->svg = value; });
    addValueOption(
        app, "--log", "OUT.csv",
        "also write the loudness log, a row every 100 ms, as CSV (OUT-1.csv, OUT-2.csv ... for several files)",
        [options](const std::string& value) { options->log = value; });
    addValueOption(app, "--target", "LUFS", "the disc's target loudness, a whole number from -70 to 0 (default: -23)",
                   [options](const std::string& value) {
                       options->target =
                           parseInteger(value, -70, 0, "--target must be a whole number of LUFS from -70 to 0");
                   });
    addValueOption(app, "--resolution", "0-5", "LU per ring: 3, 4, 6, 8, 10 or 12 for 0 to 5 (default: 2, 6 LU)",
                   [options](const std::string& value) {
                       options->resolution = parseInteger(value, 0, 5, "--resolution must be 0 to 5");
                   });
    addValueOption(app, "--check", "PROFILE|LIMITS",
                   "judge each file against a delivery profile (falbrin-cli profiles lists them) or limits such as "
                   "I=-23±1,TP<=-1,LRA<=15,S<=-18,M<=-10 (exit 3 when out)",
                   [options](const std::string& value) { options->check = parseCheck(value); });
    addQuietFlag(app, options->quiet);
    addJobsOption(app, options->jobs);
    addSourceArguments(app, options->sources);
    return [options](const Streams& streams) { return radar(*options, streams); };
}

}  // namespace falbrin::cli
