// SPDX-License-Identifier: MIT
#pragma once

// A core stand-in whose answers the test writes in code, for the model's own rules: which outcome
// counts, what reaches the main thread and when. The tests on real files use the real core.

#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "falbrin/app/CoreOperations.hpp"
#include "falbrin/core/SplitError.hpp"
#include "falbrin/core/Uuid.hpp"

namespace falbrin::app::test {

struct ScriptedCore {
    struct Analysis {
        std::vector<int> percents;           // reported before the outcome
        std::optional<std::string> failure;  // SplitError message instead of a report
        StandardsFigures standards;          // the report's, none measured unless set
    };

    std::map<std::filesystem::path, AudioDescriptor> files;  // what inspect finds; others fail
    std::string missingFileMessage = "无法打开文件。";
    bool inspectThrowsPlatformError = false;  // std::runtime_error instead of SplitError

    Analysis analysis;
    int analyseCalls = 0;
    int cancelledAnalyses = 0;  // analyses that found themselves cancelled
    std::vector<ChannelOrder> analysedOrders;

    std::vector<double> splitProgress{0.25, 0.5, 0.75, 1.0};
    std::optional<std::string> splitFailure;
    std::vector<ChannelOrder> splitOrders;
    std::vector<std::filesystem::path> splitDescriptorUrls;
    std::vector<std::filesystem::path> splitDestinations;

    static AudioDescriptor descriptor(const std::filesystem::path& url, std::optional<ChannelOrder> detected,
                                      Layout layout = Layout::fivePointOne) {
        AudioDescriptor d;
        d.url = url;
        d.layout = layout;
        d.sampleRate = 48000;
        d.bitsPerChannel = 24;
        d.bytesPerSample = 3;
        d.frames = 480;
        d.audioBytes = 480 * 3 * layout.channelCount();
        d.detectedOrder = std::move(detected);
        d.detectionMessage = d.detectedOrder ? "已识别声道顺序" : "未识别声道顺序";
        return d;
    }

    CoreOperations operations() {
        return CoreOperations{
            .inspect =
                [this](const std::filesystem::path& url) {
                    const auto found = files.find(url);
                    if (found == files.end()) {
                        if (inspectThrowsPlatformError) {
                            throw std::runtime_error("Input/output error");
                        }
                        throw SplitError::message(missingFileMessage);
                    }
                    return found->second;
                },
            .split =
                [this](const AudioDescriptor& d, const ChannelOrder& order, const std::filesystem::path& destination,
                       const ExportCancellation& cancellation, const std::function<void(double)>& progress) {
                    splitOrders.push_back(order);
                    splitDescriptorUrls.push_back(d.url);
                    splitDestinations.push_back(destination);
                    for (const double value : splitProgress) {
                        if (cancellation.isCancelled()) {
                            throw SplitError::cancelled();
                        }
                        progress(value);
                    }
                    if (splitFailure) {
                        throw SplitError::message(*splitFailure);
                    }
                    SplitResult result;
                    result.directory = destination / "master_stems";
                    for (const Channel channel : d.layout.channels()) {
                        result.files.push_back(result.directory /
                                               ("master_" + std::string(channel.rawValue()) + ".wav"));
                    }
                    result.frames = d.frames;
                    return result;
                },
            .analyse =
                [this](const AudioDescriptor& d, const ChannelOrder& order, const std::function<bool()>& cancelled,
                       const std::function<void(int)>& progress) {
                    ++analyseCalls;
                    analysedOrders.push_back(order);
                    for (const int percent : analysis.percents) {
                        progress(percent);
                    }
                    if (cancelled()) {
                        ++cancelledAnalyses;
                        throw CancellationError();
                    }
                    if (analysis.failure) {
                        throw SplitError::message(*analysis.failure);
                    }
                    FileRadar radar;
                    radar.id = makeUuid();
                    radar.duration = static_cast<double>(d.frames) / d.sampleRate;
                    radar.standards = analysis.standards;
                    return radar;
                },
        };
    }
};

}  // namespace falbrin::app::test
