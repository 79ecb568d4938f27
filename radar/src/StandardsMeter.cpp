// SPDX-License-Identifier: MIT
// The standards meter: its plan of work over the threads, the chunks handed between them, the
// 100 ms segments and the figures, and its C entry points. The arithmetic per frame is in
// StandardsWeighing.cpp.
#include "StandardsMeter.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <optional>

#include "Bs1770Weighting.hpp"
#include "FileMeter.hpp"

namespace ml = morvel::loudness;
namespace ms = morvel::standards;

namespace {

constexpr float noValue = std::numeric_limits<float>::quiet_NaN();

float decibels(double magnitude) noexcept {
    return magnitude > 0 ? static_cast<float>(20 * std::log10(magnitude)) : noValue;
}

}  // namespace

FalbrinMeter::FalbrinMeter(double sampleRate, long long frames, const ml::InputMap& map, int threads,
                           FalbrinRadar* radar)
    : sampleRate_(sampleRate),
      chunkFrames_(threads <= 2 ? fewThreadsChunk : manyThreadsChunk),
      totalFrames_(frames),
      radar_(radar),
      map_(map),
      radarWeighting_(ml::KWeighting::forRate(sampleRate)),
      meterWeighting_(ms::bs1770Weighting(sampleRate)),
      pool_(threads) {
    const auto channels = static_cast<std::size_t>(map.slotCount);
    for (std::size_t k = 0; k < channels; ++k) {
        source_[k] = map.source[k];
        // The BS.1770 channel weights are the roles' own, and the radar weighs by them too.
        gain_[k] = map.weight[k];
        radarWeight_[k] = map.weight[k];
        if (gain_[k] != 0.0) {
            weighted_[static_cast<std::size_t>(weightedCount_++)] = static_cast<int>(k);
        }
    }
    planGroups(threads);
    interpolator_.prepare(sampleRate);
    ticks_ = ms::TickGrid(sampleRate, frames);
    for (std::size_t k = 0; k < channels; ++k) {
        scanners_[k].prepare(interpolator_, chunkFrames_);
    }
    tailLength_ = {std::llround(0.4 * sampleRate), std::llround(3 * sampleRate)};
    replay_ = std::make_unique<ms::BlockHistogram>();
    const auto shortest = static_cast<long long>(std::floor(sampleRate / 10));
    const auto segmentsPerChunk = static_cast<std::size_t>(chunkFrames_ / std::max(shortest, 1LL) + 2);
    const auto chunk = static_cast<std::size_t>(chunkFrames_);
    for (std::size_t set = 0; set < setCount; ++set) {
        radarLead_[set].assign(chunk, 0.0);
        meterLead_[set].assign(chunk, 0.0);
        for (std::size_t k = 0; k < channels; ++k) {
            samples_[set][k].assign(chunk, 0.0f);
            segmentSums_[set][k].assign(segmentsPerChunk, 0.0);
        }
        // Only the groups after the first leave their channels' radar energies for the combination.
        for (std::size_t g = 1; g < groups_.size(); ++g) {
            for (int j = 0; j < groups_[g].size; ++j) {
                const auto slot = static_cast<std::size_t>(groups_[g].slots[static_cast<std::size_t>(j)]);
                radarEnergy_[set][slot].assign(chunk, 0.0);
                meterSquares_[set][slot].assign(chunk, 0.0);
            }
        }
        segmentFrames_[set].assign(segmentsPerChunk, 0);
    }
    chunks_.resize(setCount);
    for (auto& c : chunks_) {
        c.segmentEnds.assign(segmentsPerChunk, 0);
    }
    power_.assign(chunk, 0.0);
    meterPower_.assign(chunk, 0.0);
    // The blocks and windows of every start frame are whole frames long: 400 ms and 3 s rounded.
    loudest_.prepare(std::llround(0.4 * sampleRate), std::llround(3 * sampleRate));
#if defined(__x86_64__)
    wideLanes_ = __builtin_cpu_supports("avx2") != 0;
#endif
    if (threads == 2) {
        planRadarShare();
        scheduler_ = std::make_unique<ms::MeterStream>(*this);
    } else {
        scheduler_ = std::make_unique<ms::MeterRounds>(*this);
    }
}

void FalbrinMeter::planGroups(int threads) {
    // One or two threads: one group of every channel, which feeds the radar as it weighs, so the
    // radar's windows run beside the filters; three or four: two groups, the first the larger; more:
    // groups of two (5.1: 5; 3 + 2; 2 + 2 + 1). Any grouping gives the same figures: groups take the
    // weighted slots in slot order, and the combination sums their energies in that order.
    const int weighted = weightedCount_;
    std::vector<int> sizes;
    if (threads <= 2 || weighted <= 1) {
        sizes = {weighted};
    } else if (threads <= 4) {
        sizes = {(weighted + 1) / 2, weighted / 2};
    } else {
        for (int left = weighted; left > 0; left -= 2) {
            sizes.push_back(std::min(left, 2));
        }
    }
    std::size_t next = 0;
    for (const int size : sizes) {
        Group group;
        group.size = size;
        group.leads = next == 0;
        for (int j = 0; j < size; ++j) {
            group.slots[static_cast<std::size_t>(j)] = weighted_[next++];
        }
        groups_.push_back(group);
    }
    // Without a weighted slot there is no pass to feed the radar from: the combination feeds it.
    radarInWeighing_ = radar_ != nullptr && weighted > 0 && sizes.front() == weighted;
}

long long FalbrinMeter::segmentEnd(long long segment) const noexcept {
    // Segment j covers the frames from floor(j fs / 10) up to floor((j + 1) fs / 10).
    return static_cast<long long>(std::floor(static_cast<double>(segment + 1) * sampleRate_ / 10));
}

void FalbrinMeter::scanPeaks(int slot, const Chunk& c) noexcept {
    auto& scanner = scanners_[static_cast<std::size_t>(slot)];
    const auto& samples = samples_[static_cast<std::size_t>(c.set)][static_cast<std::size_t>(slot)];
    scanner.scan(samples.data(), c.count, c.last);
}

namespace {

/// Calls `f(from, to)` over [0, count) in stretches short enough for their sums to stay in L1.
template <class F>
void forStretches(int count, F&& f) {
    constexpr std::size_t stretch = 512;
    const auto n = static_cast<std::size_t>(count);
    for (std::size_t from = 0; from < n; from += stretch) {
        f(from, std::min(n, from + stretch));
    }
}

#if defined(__GNUC__) || defined(__clang__)
typedef double Pair __attribute__((vector_size(16)));
#endif

/// sum[f] = base[f] + gain * terms[f] (gain 1: base[f] + terms[f]) for f in [from, to), two frames
/// at a time; each frame's arithmetic is the scalar one. `base` may be `sum`.
template <bool Gained>
void addTerms(double* sum, const double* base, const double* terms, double gain, std::size_t from,
              std::size_t to) noexcept {
    std::size_t f = from;
#if defined(__GNUC__) || defined(__clang__)
    const Pair g{gain, gain};
    for (; f + 2 <= to; f += 2) {
        Pair a;
        Pair b;
        std::memcpy(&a, base + f, sizeof a);
        std::memcpy(&b, terms + f, sizeof b);
        if constexpr (Gained) {
            a += g * b;
        } else {
            a += b;
        }
        std::memcpy(sum + f, &a, sizeof a);
    }
#endif
    for (; f < to; ++f) {
        if constexpr (Gained) {
            sum[f] = base[f] + gain * terms[f];
        } else {
            sum[f] = base[f] + terms[f];
        }
    }
}

}  // namespace

void FalbrinMeter::feedRadar(const Chunk& chunk) noexcept {
    const auto s = static_cast<std::size_t>(chunk.set);
    const int count = chunk.count;
    if (radar_ != nullptr && !radarInWeighing_) {
        // The radar's own order: from 0, the weighted slots one after another; the leading group has
        // summed its own.
        const auto first = static_cast<std::size_t>(groups_.front().size);
        const auto weighted = static_cast<std::size_t>(weightedCount_);
        const double* lead = radarLead_[s].data();
        if (first == weighted) {
            radar_->pushPowers(lead, count, decodedSlots(chunk.set));  // one group: its sums are the powers
        } else {
            // Each frame's sum in that order, a stretch of frames a slot at a time, so that the adds
            // of different frames run side by side.
            forStretches(count, [&](std::size_t from, std::size_t to) {
                // Several groups: the first term goes on from the lead, the others from there.
                for (std::size_t j = first; j < weighted; ++j) {
                    addTerms<false>(power_.data(), j == first ? lead : power_.data(),
                                    radarEnergy_[s][static_cast<std::size_t>(weighted_[j])].data(), 1.0, from, to);
                }
            });
            radar_->pushPowers(power_.data(), count, decodedSlots(chunk.set));
        }
    }
}

void FalbrinMeter::combine(const Chunk& chunk, bool withRadar) noexcept {
    if (withRadar) {
        feedRadar(chunk);
    }
    const auto s = static_cast<std::size_t>(chunk.set);
    const int count = chunk.count;
    const int segments = chunk.segments;
    if (weightedCount_ > 0) {
        // The meter's frame powers: the leading group's sums, then the other groups' channels in slot
        // order, the order in which one group sums them all.
        const auto first = static_cast<std::size_t>(groups_.front().size);
        const auto weighted = static_cast<std::size_t>(weightedCount_);
        // Two threads: the caller's sums, or the second thread's on from them.
        const double* lead =
            callerMeters_ > 0 && weightedCount_ > callerMeters_ ? meterPower_.data() : meterLead_[s].data();
        const double* powers = first == weighted ? lead : meterPower_.data();
        if (first == weighted) {
            loudest_.add(lead, count);
        } else {
            forStretches(count, [&](std::size_t from, std::size_t to) {
                for (std::size_t j = first; j < weighted; ++j) {
                    const auto k = static_cast<std::size_t>(weighted_[j]);
                    addTerms<true>(meterPower_.data(), j == first ? lead : meterPower_.data(),
                                   meterSquares_[s][k].data(), gain_[k], from, to);
                }
            });
            loudest_.add(meterPower_.data(), count);
        }
        if (chunk.last) {
            loudest_.end();
        }
        if (keepsTimeline_ && ticks_.count() > ticks_.complete()) {
            // The last tick ends off the segments' grid: its block and window are summed frame by frame.
            for (std::size_t w = 0; w < tailSum_.size(); ++w) {
                const long long start = std::max(totalFrames_ - tailLength_[w], combinedFrames_);
                for (long long f = start; f < combinedFrames_ + count; ++f) {
                    tailSum_[w] += powers[f - combinedFrames_];
                }
            }
        }
    }
    combinedFrames_ += count;
    for (std::size_t j = 0; j < static_cast<std::size_t>(segments); ++j) {
        double energy = 0;
        for (const int slot : weightedSlots()) {
            const auto k = static_cast<std::size_t>(slot);
            energy += gain_[k] * segmentSums_[s][k][j];
        }
        addSegment(energy, segmentFrames_[s][j]);
    }
}

FalbrinRadar::DecodedSlots FalbrinMeter::decodedSlots(int set) const noexcept {
    FalbrinRadar::DecodedSlots input;
    input.count = weightedCount_;
    for (std::size_t j = 0; j < static_cast<std::size_t>(weightedCount_); ++j) {
        input.slot[j] = samples_[static_cast<std::size_t>(set)][static_cast<std::size_t>(weighted_[j])].data();
    }
    return input;
}

void FalbrinMeter::addSegment(double energy, long long frames) noexcept {
    if (segmentsDone_ < static_cast<long long>(segmentEnergy_.size())) {
        segmentEnergy_[static_cast<std::size_t>(segmentsDone_)] = energy;
    }
    const auto at = static_cast<std::size_t>(segmentsDone_ % shortTermSegments);
    ringEnergy_[at] = energy;
    ringFrames_[at] = frames;
    ++segmentsDone_;
    // Mean power of the last `n` segments, summed oldest first.
    const auto window = [this](long long n) {
        double sum = 0;
        long long length = 0;
        for (long long i = segmentsDone_ - n; i < segmentsDone_; ++i) {
            const auto slot = static_cast<std::size_t>(i % shortTermSegments);
            sum += ringEnergy_[slot];
            length += ringFrames_[slot];
        }
        return sum / static_cast<double>(length);
    };
    if (segmentsDone_ >= momentarySegments) {
        momentary_.add(window(momentarySegments));
    }
    if (segmentsDone_ >= shortTermSegments) {
        shortTerm_.add(window(shortTermSegments));
    }
}

FalbrinMeter::Chunk& FalbrinMeter::prepareChunk(int count) noexcept {
    Chunk& c = chunks_[static_cast<std::size_t>(nextSet_)];
    c.count = count;
    c.set = nextSet_;
    c.last = framesDispatched_ + count == totalFrames_;
    // The segments that end in this chunk, and their lengths for the combination.
    const auto set = static_cast<std::size_t>(c.set);
    c.segments = 0;
    for (long long end = segmentEnd(segmentIndex_); end <= framesDispatched_ + count; end = segmentEnd(segmentIndex_)) {
        const auto b = static_cast<std::size_t>(c.segments++);
        c.segmentEnds[b] = static_cast<int>(end - framesDispatched_);
        segmentFrames_[set][b] = end - segmentStart_;
        segmentStart_ = end;
        ++segmentIndex_;
    }
    nextSet_ = (c.set + 1) % setCount;
    framesDispatched_ += count;
    return c;
}

FalbrinMeter::~FalbrinMeter() {
    scheduler_->stop();
    pool_.wait();
    releaseRadar();
}

void FalbrinMeter::releaseRadar() noexcept {
    if (radar_ != nullptr && radar_->detachFromMeter()) {
        std::unique_ptr<FalbrinRadar> owned(radar_);  // its owner let go of it while it was fed
    }
    radar_ = nullptr;
}

void FalbrinMeter::push(const unsigned char* data, int count, ml::SampleFormat format) noexcept {
    const auto frameBytes = static_cast<std::size_t>(channelCount() * ml::traitsOf(format).width);
    framesPushed_ += count;
    while (count > 0) {
        if (staged_ > 0 && !scheduler_->accepts(format)) {
            scheduler_->chunkFilled(staged_);
            staged_ = 0;
        }
        const int n = std::min(count, chunkFrames_ - staged_);
        scheduler_->take(data, n, staged_, format);
        staged_ += n;
        data += static_cast<std::size_t>(n) * frameBytes;
        count -= n;
        if (staged_ == chunkFrames_ || framesDispatched_ + staged_ == totalFrames_) {
            scheduler_->chunkFilled(staged_);
            staged_ = 0;
        }
    }
    if (remaining() == 0) {
        releaseRadar();  // every frame is in it: its owner may finish it
    }
}

void FalbrinMeter::finish(FalbrinMeterLayoutResult& out) const noexcept {
    const auto figure = [](double value) { return std::isfinite(value) ? static_cast<float>(value) : noValue; };
    out.integrated = figure(momentary_.gatedLoudness(10));
    out.range = figure(shortTerm_.percentileSpread(20, 0.10, 0.95));
    // The gates are the integrated loudness's and the range's; a maximum is that of every complete
    // block or window at every start frame, absent only without one or when all of them are
    // digital silence.
    const auto loudest = [&](const ms::LoudestWindow::Loudest& w, long long length, float& level, double& at) {
        level = w.start >= 0 ? figure(ms::BlockHistogram::loudness(w.sum / static_cast<double>(length))) : noValue;
        at = w.start >= 0 ? static_cast<double>(w.start) / sampleRate_ : std::numeric_limits<double>::quiet_NaN();
    };
    loudest(loudest_.momentary(), loudest_.momentaryLength(), out.momentaryMax, out.momentaryMaxAt);
    loudest(loudest_.shortTerm(), loudest_.shortTermLength(), out.shortTermMax, out.shortTermMaxAt);
    float truePeak = 0;
    float samplePeak = 0;
    out.channelCount = channelCount();
    for (std::size_t k = 0; k < static_cast<std::size_t>(maxSlots); ++k) {
        if (k >= static_cast<std::size_t>(channelCount())) {
            out.channelTruePeak[k] = noValue;
            out.channelSamplePeak[k] = noValue;
            continue;
        }
        out.channelTruePeak[k] = decibels(scanners_[k].truePeak());
        out.channelSamplePeak[k] = decibels(scanners_[k].samplePeak());
        truePeak = std::max(truePeak, scanners_[k].truePeak());
        samplePeak = std::max(samplePeak, scanners_[k].samplePeak());
    }
    out.truePeak = decibels(truePeak);
    out.samplePeak = decibels(samplePeak);
    // Of equal peaks the earliest, then the lowest slot; every channel has the same grid.
    out.truePeakAt = std::numeric_limits<double>::quiet_NaN();
    out.truePeakFrame = -1;
    out.truePeakSlot = -1;
    long long at = -1;
    for (int k = 0; k < channelCount() && truePeak > 0; ++k) {
        const auto& scanner = scanners_[static_cast<std::size_t>(k)];
        if (scanner.truePeak() == truePeak && (at < 0 || scanner.truePeakPosition() < at)) {
            at = scanner.truePeakPosition();
            out.truePeakSlot = k;
            out.truePeakFrame = at / scanner.finePerSample();
            out.truePeakAt = static_cast<double>(at) / static_cast<double>(scanner.finePerSample()) / sampleRate_;
        }
    }
}

void FalbrinMeter::keepTimeline() {
    for (int k = 0; k < channelCount(); ++k) {
        scanners_[static_cast<std::size_t>(k)].keepTicks(ticks_);
    }
    segmentEnergy_.assign(static_cast<std::size_t>(ticks_.complete()), 0.0);
    keepsTimeline_ = true;
}

void FalbrinMeter::timeline(FalbrinLoudnessTick* out) noexcept {
    const auto level = [](double power) {
        return power > 0 ? static_cast<float>(ms::BlockHistogram::loudness(power)) : noValue;
    };
    // Mean power of the `n` segments ending with `last`, summed oldest first as the gated figures
    // sum them, so that each block is the very one the integrated loudness took.
    const auto window = [this](long long last, long long n) {
        double sum = 0;
        long long length = 0;
        for (long long i = last - n + 1; i <= last; ++i) {
            sum += segmentEnergy_[static_cast<std::size_t>(i)];
            length += ticks_.end(i) - (i > 0 ? ticks_.end(i - 1) : 0);
        }
        return sum / static_cast<double>(length);
    };
    // Digital silence is told by the samples, not by the filters' powers, which ring on after sound
    // for far longer than a window: a window none of whose steps holds a sample of a weighted slot
    // other than zero reads nothing.
    const auto silent = [this](long long first, long long last) {
        for (const int slot : weightedSlots()) {
            const auto& peaks = scanners_[static_cast<std::size_t>(slot)].tickSamplePeaks();
            for (long long k = std::max(first, 0LL); k <= last; ++k) {
                if (peaks[static_cast<std::size_t>(k)] > 0) {
                    return false;
                }
            }
        }
        return true;
    };
    replay_->clear();
    float integrated = noValue;
    const long long complete = ticks_.complete();
    for (long long k = 0; k < ticks_.count(); ++k) {
        FalbrinLoudnessTick& tick = out[k];
        tick.momentary = noValue;
        tick.shortTerm = noValue;
        if (k < complete) {
            tick.time = static_cast<double>(k + 1) / 10;
            if (k + 1 >= momentarySegments) {
                const double power = window(k, momentarySegments);
                tick.momentary = silent(k - momentarySegments + 1, k) ? noValue : level(power);
                replay_->add(power);
                const double gated = replay_->gatedLoudness(10);
                integrated = std::isfinite(gated) ? static_cast<float>(gated) : noValue;
            }
            if (k + 1 >= shortTermSegments) {
                tick.shortTerm = silent(k - shortTermSegments + 1, k) ? noValue : level(window(k, shortTermSegments));
            }
        } else {
            tick.time = static_cast<double>(totalFrames_) / sampleRate_;
            // The steps the block and window ending the stream reach into.
            if (totalFrames_ >= tailLength_[0] && !silent(ticks_.of(totalFrames_ - tailLength_[0]), k)) {
                tick.momentary = level(tailSum_[0] / static_cast<double>(tailLength_[0]));
            }
            if (totalFrames_ >= tailLength_[1] && !silent(ticks_.of(totalFrames_ - tailLength_[1]), k)) {
                tick.shortTerm = level(tailSum_[1] / static_cast<double>(tailLength_[1]));
            }
        }
        tick.integrated = integrated;
        float peak = 0;
        for (int c = 0; c < channelCount(); ++c) {
            peak = std::max(peak, scanners_[static_cast<std::size_t>(c)].tickPeaks()[static_cast<std::size_t>(k)]);
        }
        tick.truePeak = decibels(peak);
    }
}

extern "C" {

FalbrinMeter* FalbrinMeterCreateLayout(double sampleRate, long long frames, int channelCount, const int* channelMap,
                                       const int* roles, int threads, FalbrinRadar* radar) {
    const std::optional<ml::InputMap> map = ml::InputMap::of(channelCount, channelMap, roles);
    if (!map || threads < 1 || threads > FalbrinMeter::maxThreads || !FalbrinRadar::acceptsStream(sampleRate, frames)) {
        return nullptr;
    }
    if (radar != nullptr && (radar->fedByMeter() || radar->framesPushed() != 0 || radar->totalFrames() != frames ||
                             radar->sampleRate() != sampleRate || radar->inputMap() != *map)) {
        return nullptr;
    }
    try {
        auto meter = std::make_unique<FalbrinMeter>(sampleRate, frames, *map, threads, radar);
        if (radar != nullptr) {
            radar->attachToMeter();
        }
        return meter.release();
    } catch (...) {
        return nullptr;
    }
}

FalbrinMeter* FalbrinMeterCreate(double sampleRate, long long frames, const int* channelMap, int threads,
                                 FalbrinRadar* radar) {
    return FalbrinMeterCreateLayout(sampleRate, frames, 6, channelMap, ml::InputMap::fivePointOneRoles.data(), threads,
                                    radar);
}

bool FalbrinMeterPush(FalbrinMeter* meter, const void* data, int frameCount, int bytesPerSample, bool isFloat,
                      bool bigEndian) {
    if (meter == nullptr || data == nullptr || frameCount <= 0 || frameCount > meter->remaining()) {
        return false;
    }
    const std::optional<ml::SampleFormat> format = ml::sampleFormatOf(bytesPerSample, isFloat, bigEndian);
    if (!format) {
        return false;
    }
    meter->push(static_cast<const unsigned char*>(data), frameCount, *format);
    return true;
}

bool FalbrinMeterFinishLayout(FalbrinMeter* meter, FalbrinMeterLayoutResult* out) {
    if (meter == nullptr || out == nullptr || meter->remaining() != 0) {
        return false;
    }
    meter->finish(*out);
    return true;
}

bool FalbrinMeterFinish(FalbrinMeter* meter, FalbrinMeterResult* out) {
    if (meter == nullptr || out == nullptr || meter->remaining() != 0 || meter->channelCount() != 6) {
        return false;
    }
    FalbrinMeterLayoutResult figures{};
    meter->finish(figures);
    out->integrated = figures.integrated;
    out->range = figures.range;
    out->momentaryMax = figures.momentaryMax;
    out->shortTermMax = figures.shortTermMax;
    out->truePeak = figures.truePeak;
    out->samplePeak = figures.samplePeak;
    for (std::size_t k = 0; k < 6; ++k) {
        out->channelTruePeak[k] = figures.channelTruePeak[k];
        out->channelSamplePeak[k] = figures.channelSamplePeak[k];
    }
    return true;
}

bool FalbrinMeterKeepTimeline(FalbrinMeter* meter) {
    if (meter == nullptr || meter->started()) {
        return false;
    }
    try {
        meter->keepTimeline();
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

long long FalbrinMeterTickCount(const FalbrinMeter* meter) { return meter == nullptr ? 0 : meter->tickCount(); }

bool FalbrinMeterTimeline(FalbrinMeter* meter, FalbrinLoudnessTick* ticks, long long capacity) {
    if (meter == nullptr || ticks == nullptr || !meter->keepsTimeline() || meter->remaining() != 0 ||
        capacity < meter->tickCount()) {
        return false;
    }
    meter->timeline(ticks);
    return true;
}

void FalbrinMeterDestroy(FalbrinMeter* meter) { std::unique_ptr<FalbrinMeter> owned(meter); }

}  // extern "C"
