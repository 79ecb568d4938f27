// SPDX-License-Identifier: MIT
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "Arguments.hpp"
#include "Command.hpp"
#include "EarlyStop.hpp"
#include "InterruptWatcher.hpp"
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
#include "falbrin/core/ExportCancellation.hpp"
#include "falbrin/core/Messages.hpp"
#include "falbrin/core/SplitError.hpp"

namespace falbrin::cli {

namespace {

/// One split, the layout of its source and the order it was made with.
struct SplitOutcome {
    SplitResult result;
    Layout layout;
    ResolvedOrder order;
};

std::string json(const SplitOutcome& outcome, const std::filesystem::path& url) {
    const SplitResult& result = outcome.result;
    return JsonObject()
        .addPath("url", url)
        .add("layout", outcome.layout.rawValue())
        .addPath("directory", result.directory)
        .addPaths("files", {result.files.begin(), result.files.end()})
        .add("frames", result.frames)
        .addRaw("order", orderJson(outcome.order.order))
        .add("orderSource", orderSourceName(outcome.order.source))
        .str();
}

std::string summary(const SplitOutcome& outcome, const std::filesystem::path& url) {
    const SplitResult& result = outcome.result;
    std::string text = plainText(url.native()) + "\n  -> " + plainText(result.directory.native()) + " (" +
                       fill(tr("{} frames"), {std::to_string(result.frames)}) + ")\n";
    text += "  " + tr("layout") + " " + layoutText(outcome.layout) + "\n";
    text += "  " + tr("order") + " " + orderText(outcome.order.order) + " (" + orderSourceText(outcome.order.source) +
            ")\n";
    for (const auto& file : result.files) {
        text += "     " + plainText(file.filename().native()) + "\n";
    }
    return text;
}

// A folder published before the interrupt arrived stands: the run is then judged by its outcomes,
// and the user learns why the interrupt did not stop it.
int splitExitStatus(const EarlyStop& stop, bool anyFailed, ProgressBar& bar) {
    if (InterruptWatcher::interrupted() && stop.anyCancelled()) {
        return InterruptWatcher::exitStatus();
    }
    if (InterruptWatcher::interrupted()) {
        bar.print(tr("The interrupt came too late: the export had finished and was not cancelled.") + "\n");
    }
    if (stop.reportLostOutput(bar, Work::exports)) {
        return exitFailure;
    }
    return anyFailed ? exitFailure : exitSuccess;
}

struct SplitOptions {
    bool asJson = false;
    bool quiet = false;
    unsigned jobs = 1;
    OrderOptions order;
    std::string destination;
    SourceArguments sources;
};

int split(const SplitOptions& options, const Streams& streams) {
    if (options.destination.empty()) {
        throw UsageError(tr("--to DIR is required"));
    }
    if (options.sources.paths.empty()) {
        throw UsageError(tr("no FILE given"));
    }
    const bool asJson = options.asJson;
    const std::filesystem::path destination = absoluteNormalPath(options.destination);
    const std::vector<SourceFile> sources = expandSources(options.sources);
    const std::size_t count = sources.size();

    std::vector<std::unique_ptr<ExportCancellation>> cancellations;
    for (std::size_t i = 0; i < count; ++i) {
        cancellations.push_back(std::make_unique<ExportCancellation>());
    }
    ProgressBar bar(streams.err, streams.errIsTerminal && !options.quiet, count);
    OutcomePrinter printer(streams, asJson, bar);
    // An interrupt, or a standard output nobody reads any more, cancels every export through its
    // flag, so each removes its work folder before the process exits.
    EarlyStop stop([&cancellations] {
        for (auto& cancellation : cancellations) {
            cancellation->cancel();
        }
    });
    {
        const InterruptWatcher watcher = stop.watch();
        runInOrder<SplitOutcome>(
            count, options.jobs,
            [&](std::size_t i) {
                const ExportCancellation& cancellation = *cancellations[i];
                if (cancellation.isCancelled()) {
                    throw SplitError::cancelled();
                }
                sources[i].throwIfFailed();
                const AudioDescriptor descriptor = AudioSplitter::inspect(sources[i].url);
                // A mono file is refused as such, whatever order was asked for.
                if (descriptor.layout == Layout::mono) {
                    throw SplitError::message(Message::monoSplit);
                }
                ResolvedOrder order = options.order.resolve(descriptor);
                SplitResult result = AudioSplitter::split(descriptor, order.order, destination, cancellation,
                                                          [&bar, i](double fraction) { bar.update(i, fraction); });
                return SplitOutcome{std::move(result), descriptor.layout, std::move(order)};
            },
            [&](std::size_t i, Outcome<SplitOutcome>& outcome) {
                if (outcome.value) {
                    printer.success(asJson ? json(*outcome.value, sources[i].url) + "\n"
                                           : summary(*outcome.value, sources[i].url));
                } else {
                    printer.failure(sources[i].shown, sources[i].url, outcome.error);
                }
                stop.afterOutcome(streams.out, outcome.cancelled);
            });
    }
    bar.finish();
    return splitExitStatus(stop, printer.anyFailed(), bar);
}

}  // namespace

CommandRun defineSplit(CLI::App& app) {
    auto options = std::make_shared<SplitOptions>();
    addOrderOptions(app, options->order);
    addJsonFlag(app, options->asJson);
    addQuietFlag(app, options->quiet);
    addJobsOption(app, options->jobs);
    addValueOption(app, "-o,--to", "DIR", tr("the folder the NAME_stems folders are made in (required)"),
                   [options](const std::string& value) { options->destination = value; });
    addSourceArguments(app, options->sources);
    return [options](const Streams& streams) { return split(*options, streams); };
}

}  // namespace falbrin::cli
