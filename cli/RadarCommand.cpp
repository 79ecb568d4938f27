// SPDX-License-Identifier: MIT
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
#include "Measurement.hpp"
#include "NormalPath.hpp"
#include "OrderOption.hpp"
#include "OutcomePrinter.hpp"
#include "Parallel.hpp"
#include "PlainText.hpp"
#include "ProgressBar.hpp"
#include "SourceFiles.hpp"
#include "StandardsText.hpp"
#include "Translate.hpp"
#include "falbrin/core/AudioSplitter.hpp"
#include "falbrin/core/FileRadar.hpp"
#include "falbrin/core/SplitError.hpp"
#include "falbrin/core/UsableCores.hpp"
#include "falbrin/report/NewFile.hpp"
#include "falbrin/report/RadarSvg.hpp"

namespace falbrin::cli {

namespace {

int parseInteger(std::string_view text, int low, int high, const std::string& what) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size() || value < low || value > high) {
        throw UsageError(std::string(what));
    }
    return value;
}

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
        .add("layout", outcome.descriptor.layout.rawValue())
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
    return plainText(url.native()) + "\n  " + tr("layout") + " " + layoutText(outcome.descriptor.layout) + "\n  " +
           tr("order") + " " + orderText(outcome.order.order) + " (" + orderSourceText(outcome.order.source) + ")\n  " +
           fill(
               radar.hasShortTerm()
                   ? tr("radar integrated {}, range {}, momentary {}, duration {}")
                   : tr("radar integrated {}, range {}, momentary {}, duration {} (too short for short-term loudness)"),
               {reading(radar.integrated, "LUFS"), reading(radar.range, "LU"), reading(radar.momentary, "LUFS"),
                duration}) +
           "\n" + standardsSummary(radar.standards);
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

/// Writes the side file so that an interrupted run never leaves half a file and nothing that exists
/// is replaced (report::PartialFile).
void writeSideFile(const std::filesystem::path& path, const std::string& document, const SideFile& kind) {
    refuseTaken(path, kind);
    report::PartialFile file(path, document);
    const int error = file.error() != 0 ? file.error() : file.publish(path);
    if (error == EEXIST) {
        throw SplitError::message(kind.exists, {path.native()});
    }
    if (error != 0) {
        throw SplitError::message(kind.writeFailed, {path.native()});
    }
}

struct RadarOptions {
    MeasureOptions measure;
    std::string svg;
    std::string log;
    int target = -23;
    int resolution = 2;
};

int radar(const RadarOptions& options, const Streams& streams) {
    MeasureHooks hooks;
    // The side files' names are refused before a long analysis, not after.
    hooks.before = [&](std::size_t i, std::size_t count) {
        if (!options.svg.empty()) {
            refuseTaken(sidePath(options.svg, i, count, svgFile), svgFile);
        }
        if (!options.log.empty()) {
            refuseTaken(sidePath(options.log, i, count, logFile), logFile);
        }
    };
    hooks.after = [&](std::size_t i, std::size_t count, RadarOutcome& outcome, const std::function<bool()>&) {
        if (!options.svg.empty()) {
            writeSideFile(sidePath(options.svg, i, count, svgFile),
                          report::radarSvg(outcome.radar, options.target, options.resolution), svgFile);
        }
        if (!options.log.empty()) {
            writeSideFile(sidePath(options.log, i, count, logFile), loudnessLogCsv(outcome.radar.standards), logFile);
        }
    };
    hooks.text = [&](const RadarOutcome& outcome, const SourceFile& source,
                     const std::optional<DeliveryVerdict>& verdict) {
        return options.measure.asJson ? json(outcome, source.url, verdict) + "\n"
                                      : summary(outcome, source.url) + (verdict ? verdictText(*verdict) : "");
    };
    MeasureOptions measure = options.measure;
    // The log costs the meter time and memory; only --log reads it.
    measure.log = options.log.empty() ? LoudnessLog::skipped : LoudnessLog::kept;
    return measureSources(measure, hooks, streams);
}

}  // namespace

int measureSources(const MeasureOptions& options, const MeasureHooks& hooks, const Streams& streams) {
    if (options.sources.paths.empty()) {
        throw UsageError(tr("no FILE given"));
    }
    const std::vector<SourceFile> sources = expandSources(options.sources);
    const std::size_t count = sources.size();
    const unsigned jobs = options.jobs;

    // Files analysed side by side share the cores this process may run on.
    const std::size_t sideBySide = std::min<std::size_t>(std::max(jobs, 1u), count);
    const int analysisThreads = FileRadar::automaticThreads(usableCores(), static_cast<int>(sideBySide));

    ProgressBar bar(streams.err, streams.errIsTerminal && !options.quiet, count);
    bool anyOutOfLimits = false;
    OutcomePrinter printer(streams, options.asJson, bar);
    // An interrupt, or a standard output nobody reads any more, stops the analyses, which poll
    // for it between blocks.
    EarlyStop stop;
    {
        const InterruptWatcher watcher = stop.watch();
        const std::function<bool()> cancelled = [&stop] { return stop.stopped(); };
        runInOrder<RadarOutcome>(
            count, jobs,
            [&](std::size_t i) {
                if (cancelled()) {
                    throw CancellationError();
                }
                if (hooks.before) {
                    hooks.before(i, count);
                }
                sources[i].throwIfFailed();
                const AudioDescriptor descriptor = AudioSplitter::inspect(sources[i].url);
                ResolvedOrder order = options.order.resolve(descriptor);
                FileRadar radar = FileRadar::analyse(
                    descriptor, order.order, cancelled, [&bar, i](int percent) { bar.update(i, percent / 100.0); },
                    analysisThreads, options.log);
                RadarOutcome outcome{std::move(radar), descriptor, std::move(order), {}};
                if (hooks.after) {
                    hooks.after(i, count, outcome, cancelled);
                }
                bar.update(i, 1.0);
                return outcome;
            },
            [&](std::size_t i, Outcome<RadarOutcome>& outcome) {
                if (outcome.value) {
                    std::optional<DeliveryVerdict> verdict;
                    if (options.check) {
                        verdict = checkDelivery(outcome.value->radar.standards, *options.check);
                        anyOutOfLimits = anyOutOfLimits || !verdict->passed();
                    }
                    printer.success(hooks.text(*outcome.value, sources[i], verdict));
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
    if (stop.reportLostOutput(bar, Work::analyses) || printer.anyFailed()) {
        return exitFailure;
    }
    return anyOutOfLimits ? exitOutOfLimits : exitSuccess;
}

CommandRun defineRadar(CLI::App& app) {
    auto options = std::make_shared<RadarOptions>();
    addOrderOptions(app, options->measure.order);
    addJsonFlag(app, options->measure.asJson);
    addValueOption(app, "--svg", "OUT.svg",
                   tr("also draw the disc as SVG (OUT-1.svg, OUT-2.svg ... for several files)"),
                   [options](const std::string& value) { options->svg = value; });
    addValueOption(
        app, "--log", "OUT.csv",
        tr("also write the loudness log, a row every 100 ms, as CSV (OUT-1.csv, OUT-2.csv ... for several files)"),
        [options](const std::string& value) { options->log = value; });
    addValueOption(
        app, "--target", "LUFS", tr("the disc's target loudness, a whole number from -70 to 0 (default: -23)"),
        [options](const std::string& value) {
            options->target = parseInteger(value, -70, 0, tr("--target must be a whole number of LUFS from -70 to 0"));
        });
    addValueOption(app, "--resolution", "0-5", tr("LU per ring: 3, 4, 6, 8, 10 or 12 for 0 to 5 (default: 2, 6 LU)"),
                   [options](const std::string& value) {
                       options->resolution = parseInteger(value, 0, 5, tr("--resolution must be 0 to 5"));
                   });
    addValueOption(app, "--check", "PROFILE|LIMITS",
                   tr("judge each file against a delivery profile (falbrin-cli profiles lists them) or limits such as "
                      "I=-23±1,TP<=-1,LRA<=15,S<=-18,M<=-10 (exit 3 when out)"),
                   [options](const std::string& value) { options->measure.check = parseCheck(value); });
    addQuietFlag(app, options->measure.quiet);
    addJobsOption(app, options->measure.jobs);
    addSourceArguments(app, options->measure.sources);
    return [options](const Streams& streams) { return radar(*options, streams); };
}

}  // namespace falbrin::cli
