// SPDX-License-Identifier: MIT
#include <atomic>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "Arguments.hpp"
#include "Command.hpp"
#include "InterruptWatcher.hpp"
#include "Json.hpp"
#include "OrderOption.hpp"
#include "OutcomePrinter.hpp"
#include "Parallel.hpp"
#include "ProgressBar.hpp"
#include "falbrin/core/AudioSplitter.hpp"
#include "falbrin/core/ExportCancellation.hpp"
#include "falbrin/core/SplitError.hpp"

namespace falbrin::cli {

namespace {

std::string json(const SplitResult& result, const std::filesystem::path& url) {
    std::vector<std::string> files;
    for (const auto& file : result.files) {
        files.push_back(jsonString(file.string()));
    }
    return JsonObject()
        .add("url", url.string())
        .add("directory", result.directory.string())
        .addRaw("files", jsonArray(files))
        .add("frames", result.frames)
        .str();
}

std::string summary(const SplitResult& result, const std::filesystem::path& url) {
    std::string text =
        url.string() + "\n  -> " + result.directory.string() + " (" + std::to_string(result.frames) + " frames)\n";
    for (const auto& file : result.files) {
        text += "     " + file.filename().string() + "\n";
    }
    return text;
}

// A folder published before the interrupt arrived stands: the run is then judged by its outcomes,
// and the user learns why the interrupt did not stop it.
int splitExitStatus(bool anyCancelled, bool outputClosed, bool anyFailed, std::ostream& err) {
    if (InterruptWatcher::interrupted() && anyCancelled) {
        return InterruptWatcher::exitStatus();
    }
    if (InterruptWatcher::interrupted()) {
        err << "中断来得太晚：导出已经完成，未被取消。\n";
    }
    if (outputClosed) {
        err << "无法写入标准输出，尚未完成的导出已取消。\n";
        return exitFailure;
    }
    return anyFailed ? exitFailure : exitSuccess;
}

}  // namespace

int splitCommand(std::span<const std::string> arguments, const Streams& streams) {
    bool asJson = false;
    unsigned jobs = defaultJobs();
    OrderPreset choice = OrderPreset::automatic;
    std::string destinationText;
    ArgumentParser parser;
    parser.flag("--json", asJson);
    parser.option("--jobs", [&jobs](std::string_view value) { jobs = parseJobs(value); });
    parser.option("--order", [&choice](std::string_view value) { choice = parseOrder(value); });
    parser.option("--to", destinationText);
    const std::vector<std::string> files = parser.parse(arguments);
    if (destinationText.empty()) {
        throw UsageError("--to DIR is required");
    }
    if (files.empty()) {
        throw UsageError("no FILE given");
    }

    std::error_code ignored;
    const std::filesystem::path destination = std::filesystem::absolute(destinationText, ignored);
    std::vector<std::filesystem::path> urls;
    for (const auto& file : files) {
        urls.push_back(std::filesystem::absolute(file, ignored));
    }

    std::vector<std::unique_ptr<ExportCancellation>> cancellations;
    for (std::size_t i = 0; i < files.size(); ++i) {
        cancellations.push_back(std::make_unique<ExportCancellation>());
    }
    ProgressBar bar(streams.err, streams.errIsTerminal, files.size());
    OutcomePrinter printer(streams, asJson, bar);
    bool anyCancelled = false;
    std::atomic<bool> outputClosed{false};
    const auto cancelAll = [&cancellations] {
        for (auto& cancellation : cancellations) {
            cancellation->cancel();
        }
    };
    {
        // An interrupt, or a standard output nobody reads any more, cancels every export through
        // its flag, so each removes its work folder before the process exits.
        const InterruptWatcher watcher(cancelAll, [&] {
            outputClosed = true;
            cancelAll();
        });
        runInOrder<SplitResult>(
            files.size(), jobs,
            [&](std::size_t i) {
                const ExportCancellation& cancellation = *cancellations[i];
                if (cancellation.isCancelled()) {
                    throw SplitError::cancelled();
                }
                const AudioDescriptor descriptor = AudioSplitter::inspect(urls[i]);
                return AudioSplitter::split(descriptor, orderFor(choice, descriptor), destination, cancellation,
                                            [&bar, i](double fraction) { bar.update(i, fraction); });
            },
            [&](std::size_t i, Outcome<SplitResult>& outcome) {
                anyCancelled = anyCancelled || outcome.cancelled;
                if (outcome.value) {
                    printer.success(asJson ? json(*outcome.value, urls[i]) + "\n" : summary(*outcome.value, urls[i]));
                } else {
                    printer.failure(files[i], urls[i], outcome.error);
                }
                // A write to standard output that failed (a closed pipe, a full disk) leaves the
                // remaining results without a reader: stop their exports too.
                if (!streams.out) {
                    outputClosed = true;
                    cancelAll();
                }
            });
    }
    bar.finish();
    return splitExitStatus(anyCancelled, outputClosed, printer.anyFailed(), streams.err);
}

}  // namespace falbrin::cli
