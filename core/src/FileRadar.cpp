// SPDX-License-Identifier: MIT
#include "falbrin/core/FileRadar.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "falbrin/core/SplitError.hpp"
#include "falbrin/core/UsableCores.hpp"
#include "falbrin/core/Uuid.hpp"

namespace falbrin {

namespace {

std::optional<float> finite(float value) {
    if (std::isfinite(value)) {
        return value;
    }
    return std::nullopt;
}

struct EngineDeleter {
    void operator()(FalbrinRadar* radar) const noexcept { FalbrinRadarDestroy(radar); }
};

struct MeterDeleter {
    void operator()(FalbrinMeter* meter) const noexcept { FalbrinMeterDestroy(meter); }
};

/// The meter works on at most this many threads; it has no more separate tasks than that.
constexpr int mostMeterThreads = 12;

int engineRole(SpeakerRole role) noexcept {
    switch (role) {
    case SpeakerRole::front:
        return FalbrinRoleFront;
    case SpeakerRole::surround:
        return FalbrinRoleSurround;
    case SpeakerRole::rear:
        return FalbrinRoleRear;
    case SpeakerRole::lfe:
        return FalbrinRoleLfe;
    }
    return FalbrinRoleFront;
}

StandardsFigures standardsFigures(const FalbrinMeterLayoutResult& r, Layout layout, double rate) {
    StandardsFigures figures;
    figures.integrated = finite(r.integrated);
    figures.range = finite(r.range);
    figures.momentaryMax = finite(r.momentaryMax);
    figures.shortTermMax = finite(r.shortTermMax);
    if (figures.momentaryMax && std::isfinite(r.momentaryMaxAt)) {
        figures.momentaryMaxAt = r.momentaryMaxAt;
    }
    if (figures.shortTermMax && std::isfinite(r.shortTermMaxAt)) {
        figures.shortTermMaxAt = r.shortTermMaxAt;
    }
    figures.truePeak = finite(r.truePeak);
    figures.samplePeak = finite(r.samplePeak);
    const ChannelOrder& slots = layout.channels();
    for (std::size_t k = 0; k < slots.size(); ++k) {
        figures.channels.push_back({slots[k], finite(r.channelTruePeak[k]), finite(r.channelSamplePeak[k])});
    }
    // Engine slot k is the layout's channel k in listing order (see analyse). The frame, not the
    // point between samples the meter refined, is where an editor goes.
    if (figures.truePeak && r.truePeakFrame >= 0 && r.truePeakSlot >= 0 &&
        static_cast<std::size_t>(r.truePeakSlot) < slots.size()) {
        figures.truePeakAt = static_cast<double>(r.truePeakFrame) / rate;
        figures.truePeakChannel = slots[static_cast<std::size_t>(r.truePeakSlot)];
    }
    return figures;
}

std::vector<LoudnessTick> timelineOf(const std::vector<FalbrinLoudnessTick>& ticks) {
    std::vector<LoudnessTick> timeline;
    timeline.reserve(ticks.size());
    for (const FalbrinLoudnessTick& t : ticks) {
        timeline.push_back(
            {t.time, finite(t.momentary), finite(t.shortTerm), finite(t.integrated), finite(t.truePeak)});
    }
    return timeline;
}

}  // namespace

int FileRadar::automaticThreads(int cores, int sideBySide) noexcept {
    // Measured on ten minutes of 5.1 (bench/standards_vs_ebur128.sh): two threads streaming the chunks
    // take 0.39-0.41 s; the rounds of more threads are no faster on three to five cores (0.45 s on
    // three, 0.35-0.38 on four and five, at 1.5 times the processor time) and some 15 % faster from
    // six cores on (0.32-0.34 s), and beyond eight their meetings cost more than the cores give.
    const int own = std::max(1, cores / std::max(1, sideBySide));
    if (own <= 5) {
        return std::min(own, 2);
    }
    return std::min(own, 8);
}

bool FileRadar::hasShortTerm() const noexcept {
    return std::any_of(columns.begin(), columns.end(), [](float v) { return std::isfinite(v); });
}

FileRadar FileRadar::analyse(const AudioDescriptor& descriptor, const ChannelOrder& order,
                             const std::function<bool()>& cancelled, const std::function<void(int)>& progress,
                             int threads, LoudnessLog log) {
    // Both checks come before any file access or cancellation test, so they are reported even for a
    // cancelled job.
    if (!descriptor.layout.isCompleteOrder(order)) {
        throw SplitError::message(Message::radarNoOrder, {countWord(descriptor.layout)});
    }
    const double rate = descriptor.sampleRate;
    if (!(rate >= 8000 && rate <= 384000)) {
        throw SplitError::message(Message::radarSampleRate);
    }
    if (cancelled()) {
        throw CancellationError();
    }

    // Engine slot k is the layout's channel k (for 5.1: L R C LFE LS RS) and reads the interleaved
    // position of that channel in the order.
    const ChannelOrder& slots = descriptor.layout.channels();
    std::vector<int> map;
    std::vector<int> roles;
    for (const Channel channel : slots) {
        const auto at = std::find(order.begin(), order.end(), channel);
        map.push_back(static_cast<int>(at - order.begin()));
        roles.push_back(engineRole(descriptor.layout.role(channel)));
    }
    const int channels = static_cast<int>(slots.size());
    const auto frames = static_cast<long long>(descriptor.frames);

    const std::unique_ptr<FalbrinRadar, EngineDeleter> engine(
        FalbrinRadarCreateLayout(rate, frames, channels, map.data(), roles.data()));
    if (!engine) {
        throw SplitError::message(Message::radarEngineFailed);
    }
    // The meter weighs the channels for the radar too, so the file is read once for both.
    const int meterThreads = std::clamp(threads > 0 ? threads : automaticThreads(usableCores()), 1, mostMeterThreads);
    const std::unique_ptr<FalbrinMeter, MeterDeleter> meter(
        FalbrinMeterCreateLayout(rate, frames, channels, map.data(), roles.data(), meterThreads, engine.get()));
    if (!meter || (log == LoudnessLog::kept && !FalbrinMeterKeepTimeline(meter.get()))) {
        throw SplitError::message(Message::radarEngineFailed);
    }

    const int bytesPerSample = descriptor.bytesPerSample;
    const bool isFloat = descriptor.isFloat;
    std::int64_t done = 0;
    int lastPercent = -1;
    descriptor.readPCMBlocks([&](const std::uint8_t* data, int frameCount, bool bigEndian) {
        if (cancelled()) {
            throw CancellationError();
        }
        if (!FalbrinMeterPush(meter.get(), data, frameCount, bytesPerSample, isFloat, bigEndian)) {
            throw SplitError::message(Message::radarPCMRefused);
        }
        done += frameCount;
        // Whole percents, each at most once, never 100: completion is the returned record.
        int percent = static_cast<int>(static_cast<double>(done) / static_cast<double>(descriptor.frames) * 100);
        if (percent >= 99) {
            if (lastPercent == 99) {
                return;
            }
            percent = 99;
        } else if (percent == lastPercent) {
            return;
        }
        lastPercent = percent;
        progress(percent);
    });
    if (cancelled()) {
        throw CancellationError();
    }

    FileRadar radar;
    radar.columns.fill(std::numeric_limits<float>::quiet_NaN());
    FalbrinRadarResult result{};
    FalbrinMeterLayoutResult figures{};
    std::vector<FalbrinLoudnessTick> ticks(static_cast<std::size_t>(FalbrinMeterTickCount(meter.get())));
    if (!FalbrinMeterFinishLayout(meter.get(), &figures) ||
        (log == LoudnessLog::kept &&
         !FalbrinMeterTimeline(meter.get(), ticks.data(), static_cast<long long>(ticks.size()))) ||
        !FalbrinRadarFinish(engine.get(), radar.columns.data(), &result)) {
        throw SplitError::message(Message::radarIncomplete);
    }
    radar.id = makeUuid();
    radar.duration = static_cast<double>(descriptor.frames) / rate;
    radar.integrated = finite(result.integrated);
    radar.range = finite(result.range);
    radar.momentary = finite(result.momentary);
    radar.standards = standardsFigures(figures, descriptor.layout, rate);
    radar.standards.timeline = timelineOf(ticks);
    return radar;
}

void FileRadar::paint(const FalbrinCanvas& canvas, FalbrinPoint centre, double radius, float target,
                      int resolution) const {
    FalbrinRadarPaint(&canvas, columns.data(), resolution, centre, radius,
                      momentary.value_or(std::numeric_limits<float>::quiet_NaN()), target);
}

}  // namespace falbrin
