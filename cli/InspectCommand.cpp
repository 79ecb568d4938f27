// SPDX-License-Identifier: MIT
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Arguments.hpp"
#include "Command.hpp"
#include "CoreTexts.hpp"
#include "Failure.hpp"
#include "Json.hpp"
#include "NormalPath.hpp"
#include "OrderOption.hpp"
#include "OutcomePrinter.hpp"
#include "Parallel.hpp"
#include "PlainText.hpp"
#include "ProgressBar.hpp"
#include "SourceFiles.hpp"
#include "Translate.hpp"
#include "falbrin/core/AudioSplitter.hpp"

namespace falbrin::cli {

namespace {

// ISO 8601 in UTC with the timestamp's full nanosecond precision, e.g. 2026-12-22T01:23:45.123456789Z.
std::string isoTime(const FileTime& time) {
    const auto days = std::chrono::floor<std::chrono::days>(time);
    const std::chrono::year_month_day date{days};
    const std::chrono::hh_mm_ss clock{time - days};
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02uT%02d:%02d:%02d.%09lldZ", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                  static_cast<int>(clock.seconds().count()), static_cast<long long>(clock.subseconds().count()));
    return buffer;
}

std::string json(const AudioDescriptor& d) {
    JsonObject object;
    object.addPath("url", d.url)
        .add("layout", d.layout.rawValue())
        .add("sampleRate", d.sampleRate)
        .add("bitsPerChannel", d.bitsPerChannel)
        .add("bytesPerSample", d.bytesPerSample)
        .add("isFloat", d.isFloat)
        .add("frames", d.frames)
        .add("audioBytes", d.audioBytes)
        .add("duration", d.duration())
        .add("formatLabel", d.formatLabel());
    if (d.detectedOrder) {
        object.addRaw("detectedOrder", orderJson(*d.detectedOrder));
    } else {
        object.addNull("detectedOrder");
    }
    object.add("detectionMessage", d.detectionMessage)
        .add("metadataConflict", d.metadataConflict)
        .add("hasBroadcastMetadata", d.hasBroadcastMetadata)
        .add("sourceFileSize", d.sourceFileSize);
    if (d.sourceModificationDate) {
        object.add("sourceModificationDate", isoTime(*d.sourceModificationDate));
    } else {
        object.addNull("sourceModificationDate");
    }
    return object.str();
}

// "  layout      5.1, 6 channels": each label padded to one column for the values, in any language.
std::string line(const char* label, const std::string& value) { return "  " + padded(tr(label), 12) + value + "\n"; }

std::string summary(const AudioDescriptor& d) {
    std::string text = plainText(d.url.native()) + "\n";
    text += line(N_("layout"), layoutText(d.layout));
    char number[64];
    std::snprintf(number, sizeof number, "%.17g", d.sampleRate);
    text += line(N_("format"), fill(tr("{}, {} Hz"), {d.formatLabel(), number}));
    char seconds[64];
    std::snprintf(seconds, sizeof seconds, "%.3f", d.duration());
    text += line(N_("audio"), fill(tr("{} frames, {} bytes, {} s"),
                                   {std::to_string(d.frames), std::to_string(d.audioBytes), seconds}));
    text += line(N_("order"), d.detectedOrder ? orderText(*d.detectedOrder) : std::string("-"));
    text += line(N_("detection"), fill(d.metadataConflict ? tr("{} (conflict)") : std::string("{}"),
                                       {spokenDetection(d.detectionMessage, d.layout)}));
    if (!d.detectedOrder) {
        text += line(N_("hint"), orderHint(true));
    }
    text += line(N_("bext"), d.hasBroadcastMetadata ? tr("yes") : tr("no"));
    text += line(N_("file size"), d.sourceFileSize ? std::to_string(*d.sourceFileSize) : std::string("-"));
    text += line(N_("modified"), d.sourceModificationDate ? isoTime(*d.sourceModificationDate) : std::string("-"));
    return text;
}

struct InspectOptions {
    bool asJson = false;
    unsigned jobs = 1;
    SourceArguments sources;
};

int inspect(const InspectOptions& options, const Streams& streams) {
    if (options.sources.paths.empty()) {
        throw UsageError(tr("no FILE given"));
    }
    const std::vector<SourceFile> sources = expandSources(options.sources);
    const bool asJson = options.asJson;
    ProgressBar noBar(streams.err, false, sources.size());
    OutcomePrinter printer(streams, asJson, noBar);
    runInOrder<AudioDescriptor>(
        sources.size(), options.jobs,
        [&sources](std::size_t i) {
            sources[i].throwIfFailed();
            return AudioSplitter::inspect(sources[i].url);
        },
        [&](std::size_t i, Outcome<AudioDescriptor>& outcome) {
            if (outcome.value) {
                printer.success(asJson ? json(*outcome.value) + "\n" : summary(*outcome.value));
            } else {
                printer.failure(sources[i].shown, sources[i].url, outcome.error);
            }
        });
    if (printer.reportLostOutput()) {
        return exitFailure;
    }
    return printer.anyFailed() ? exitFailure : exitSuccess;
}

}  // namespace

CommandRun defineInspect(CLI::App& app) {
    auto options = std::make_shared<InspectOptions>();
    addJsonFlag(app, options->asJson);
    addJobsOption(app, options->jobs);
    addSourceArguments(app, options->sources);
    return [options](const Streams& streams) { return inspect(*options, streams); };
}

}  // namespace falbrin::cli
