// SPDX-License-Identifier: MIT
#include "ModelFixture.hpp"

#include <cmath>

#include "falbrin/core/SplitError.hpp"

namespace falbrin::app::testing {

AudioDescriptor makeDescriptor(const FakeSource& fake) {
    AudioDescriptor descriptor;
    descriptor.url = fake.path;
    descriptor.layout = fake.layout;
    descriptor.sampleRate = fake.sampleRate;
    descriptor.bitsPerChannel = 24;
    descriptor.bytesPerSample = 3;
    descriptor.frames = fake.frames;
    descriptor.audioBytes = fake.frames * 3 * fake.layout.channelCount();
    descriptor.detectedOrder = fake.detected;
    descriptor.detectionMessage = fake.detectionMessage;
    descriptor.hasBroadcastMetadata = fake.broadcast;
    return descriptor;
}

FileRadar makeReport(std::string id, double duration, float level) {
    FileRadar report;
    report.id = std::move(id);
    report.duration = duration;
    for (std::size_t i = 0; i < report.columns.size(); ++i) {
        const double phase = static_cast<double>(i) * 0.07;
        report.columns[i] = level + static_cast<float>(6 * std::sin(phase) + 3 * std::sin(phase * 3.3));
    }
    report.integrated = level + 0.4F;
    report.range = 7.2F;
    report.momentary = level - 4.6F;
    return report;
}

ModelFixture::ModelFixture() {
    CoreOperations core;
    core.inspect = [this](const std::filesystem::path& url) {
        if (inspectError) {
            throw SplitError::message(*inspectError);
        }
        FakeSource fake = source;
        fake.path = url.string();
        return makeDescriptor(fake);
    };
    core.analyse = [this](const AudioDescriptor& descriptor, const ChannelOrder&, const std::function<bool()>&,
                          const std::function<void(int)>& progress) {
        progress(analysePercent);
        if (analyseError) {
            throw SplitError::message(*analyseError);
        }
        return report ? *report : makeReport("REPORT-1", descriptor.duration());
    };
    core.split = [this](const AudioDescriptor& descriptor, const ChannelOrder&,
                        const std::filesystem::path& destination, const ExportCancellation& cancellation,
                        const std::function<void(double)>& progress) {
        progress(exportProgress);
        if (cancellation.isCancelled()) {
            throw SplitError::cancelled();
        }
        SplitResult result;
        result.directory = destination / (descriptor.url.stem().string() + "_stems");
        for (const Channel channel : descriptor.layout.channels()) {
            result.files.push_back(result.directory /
                                   (descriptor.url.stem().string() + "." + std::string(channel.rawValue()) + ".wav"));
        }
        result.frames = descriptor.frames;
        return result;
    };
    model = SplitModel::create(SplitModelServices{executor, chooser, settings, browser, core});
}

void ModelFixture::runNextJob() {
    executor->runBackground(0);
    executor->drainMain();
}

void ModelFixture::loadSource() {
    model->load(source.path);
    runNextJob();
}

void ModelFixture::finishAnalysis() {
    while (executor->backgroundCount() > 0) {
        runNextJob();
    }
}

void ModelFixture::startExport(const std::filesystem::path& folder) {
    chooser->answer(folder);
    model->chooseDestination();
}

void ModelFixture::finishExport() { finishAnalysis(); }

}  // namespace falbrin::app::testing
