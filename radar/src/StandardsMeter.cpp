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
#include <optional>

#include "Bs1770Weighting.hpp"
#include "FileMeter.hpp"

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

namespace ml = morvel::loudness;
namespace ms = morvel::standards;

namespace {

constexpr float noValue = std::numeric_limits<float>::quiet_NaN();

// The weighted slots, in the order their powers are summed: L R C LS RS.
constexpr std::array<int, 5> weightedSlots{0, 1, 2, 4, 5};
// BS.1770 channel weights of a 5.1 programme in slot order; the LFE is not measured.
constexpr std::array<double, 6> bs1770Gains{1.0, 1.0, 1.0, 0.0, 1.41, 1.41};

float decibels(double magnitude) noexcept {
    return magnitude > 0 ? static_cast<float>(20 * std::log10(magnitude)) : noValue;
}

}  // namespace

FalbrinMeter::FalbrinMeter(double sampleRate, long long frames, const int* channelMap, int threads, FalbrinRadar* radar)
    : sampleRate_(sampleRate),
      chunkFrames_(threads <= 2 ? fewThreadsChunk : manyThreadsChunk),
      totalFrames_(frames),
      radar_(radar),
      radarWeighting_(ml::KWeighting::forRate(sampleRate)),
      meterWeighting_(ms::bs1770Weighting(sampleRate)),
      pool_(threads) {
    const ml::InputMap radarMap = [] {
        ml::InputMap map;
        map.resolve(slotCount, ml::InputMap::layoutFivePointOne, 0, 0, {-1, -1});
        return map;
    }();
    for (std::size_t k = 0; k < slotCount; ++k) {
        source_[k] = channelMap[k];
        gain_[k] = bs1770Gains[k];
        radarWeight_[k] = radarMap.weight[k];
    }
    interpolator_.prepare(sampleRate);
    for (auto& scanner : scanners_) {
        scanner.prepare(interpolator_, chunkFrames_);
    }
    const auto shortest = static_cast<long long>(std::floor(sampleRate / 10));
    const auto segmentsPerChunk = static_cast<std::size_t>(chunkFrames_ / std::max(shortest, 1LL) + 2);
    for (std::size_t set = 0; set < setCount; ++set) {
        radarLead_[set].assign(static_cast<std::size_t>(chunkFrames_), 0.0);
        for (std::size_t k = 0; k < slotCount; ++k) {
            samples_[set][k].assign(static_cast<std::size_t>(chunkFrames_), 0.0f);
            radarEnergy_[set][k].assign(static_cast<std::size_t>(chunkFrames_), 0.0);
            segmentSums_[set][k].assign(segmentsPerChunk, 0.0);
        }
        segmentFrames_[set].assign(segmentsPerChunk, 0);
    }
    chunks_.resize(setCount);
    for (auto& chunk : chunks_) {
        chunk.segmentEnds.assign(segmentsPerChunk, 0);
    }
    power_.assign(static_cast<std::size_t>(chunkFrames_), 0.0);
    planTasks(pool_.shares());
    decodeInRounds_ = threads > 2;
    if (decodeInRounds_) {
        staging_.assign(static_cast<std::size_t>(chunkFrames_) * slotCount * 8, 0);
    }
#if defined(__x86_64__)
    wideLanes_ = __builtin_cpu_supports("avx2") != 0;
#endif
}

void FalbrinMeter::planTasks(int threads) {
    // One or two threads: one group of every channel, which feeds the radar as it weighs, so the
    // radar's windows run beside the filters; more: smaller groups side by side. Any grouping gives
    // the same figures.
    std::vector<int> sizes;
    if (threads <= 2) {
        sizes = {5};
    } else if (threads <= 4) {
        sizes = {3, 2};
    } else {
        sizes = {2, 2, 1};
    }
    std::size_t next = 0;
    for (const int size : sizes) {
        Group group;
        group.size = size;
        group.leads = next == 0;
        for (int j = 0; j < size; ++j) {
            group.slots[static_cast<std::size_t>(j)] = weightedSlots[next++];
        }
        groups_.push_back(group);
    }
    radarInWeighing_ = radar_ != nullptr && sizes.front() == static_cast<int>(weightedSlots.size());
    streaming_ = threads == 2;
    if (streaming_) {
        return;  // two threads share the work chunk by chunk instead (stream, runStream)
    }

    // Relative costs per frame, as profiled on 5.1 noise, for a balanced static plan: the longest
    // first, each to the share with the least work so far. Share 0 is the caller's, which also reads
    // and decodes every block.
    constexpr int perRegister = 11;  // a weighing pass's register of four filters
    constexpr int radarWindows = 10;
    constexpr int perPeakChannel = 5;
    constexpr int callerReading = 16;
    struct Costed {
        Task task;
        int cost;
    };
    std::vector<Costed> tasks;
    for (std::size_t g = 0; g < groups_.size(); ++g) {
        const int size = groups_[g].size;
        const int registers = size <= 2 ? 1 : size <= 4 ? 2 : 3;
        const bool feedsRadar = g == 0 && radarInWeighing_;
        tasks.push_back(
            {{Task::Kind::weigh, static_cast<int>(g)}, perRegister * registers + (feedsRadar ? radarWindows : 0)});
    }
    const int summed = static_cast<int>(weightedSlots.size()) - sizes.front();
    tasks.push_back({{Task::Kind::combine, 0}, radar_ != nullptr && !radarInWeighing_ ? radarWindows + 2 * summed : 1});
    for (int k = 0; k < slotCount; ++k) {
        tasks.push_back({{Task::Kind::peaks, k}, perPeakChannel});
    }
    plan_.assign(static_cast<std::size_t>(threads), {});
    std::stable_sort(tasks.begin(), tasks.end(), [](const Costed& a, const Costed& b) { return a.cost > b.cost; });
    std::vector<int> load(static_cast<std::size_t>(threads), 0);
    load[0] = threads > 1 ? callerReading : 0;
    for (const Costed& costed : tasks) {
        const auto least = static_cast<std::size_t>(std::min_element(load.begin(), load.end()) - load.begin());
        plan_[least].push_back(costed.task);
        load[least] += costed.cost;
    }
}

long long FalbrinMeter::segmentEnd(long long segment) const noexcept {
    // Segment j covers the frames from floor(j fs / 10) up to floor((j + 1) fs / 10).
    return static_cast<long long>(std::floor(static_cast<double>(segment + 1) * sampleRate_ / 10));
}

void FalbrinMeter::runRound(void* context, int thread) noexcept {
    auto& meter = *static_cast<FalbrinMeter*>(context);
    const Chunk& chunk = meter.chunks_[static_cast<std::size_t>(meter.roundSet_)];
    for (const Task& task : meter.plan_[static_cast<std::size_t>(thread)]) {
        meter.runTask(task, chunk);
    }
}

namespace {

// A thread waiting for the other side of a streamed stream spins briefly before it sleeps.
constexpr int streamSpins = 200;

/// Whether a chunk count has reached `target`; counts wrap around, and the two sides are never more
/// than a few chunks apart.
bool reached(std::uint32_t count, std::uint32_t target) noexcept {
    return static_cast<std::int32_t>(count - target) >= 0;
}

/// Returns once `counter` has reached `target`. The counters are 32-bit, which the processor's own
/// wait (a futex) takes directly.
void awaitCount(const std::atomic<std::uint32_t>& counter, std::uint32_t target) noexcept {
    std::uint32_t seen = counter.load(std::memory_order_acquire);
    for (int i = 0; i < streamSpins && !reached(seen, target); ++i) {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
        seen = counter.load(std::memory_order_acquire);
    }
    while (!reached(seen, target)) {
        counter.wait(seen, std::memory_order_acquire);
        seen = counter.load(std::memory_order_acquire);
    }
}

/// Drops a weighed chunk's samples from the caches. The caller decodes later chunks into the same
/// buffers on its own core, where a line this core still held cost each store a snoop of this core
/// (decoding took three times as long as on one thread); a flushed line is a plain miss, which the
/// store stream's prefetch hides. A hint only: no value changes.
void release(const float* samples, int count) noexcept {
#if defined(__x86_64__)
    constexpr int perLine = 16;  // floats in a 64-byte line
    for (int f = 0; f < count; f += perLine) {
        _mm_clflush(samples + f);
    }
#else
    (void)samples;
    (void)count;
#endif
}

}  // namespace

void FalbrinMeter::runStream(void* context, int thread) noexcept {
    if (thread == 0) {
        return;  // the caller goes on reading
    }
    auto& meter = *static_cast<FalbrinMeter*>(context);
    std::size_t set = 0;  // the caller's order of the sets
    for (std::uint32_t chunk = 0;; ++chunk, set = (set + 1) % setCount) {
        awaitCount(meter.chunksDecoded_, chunk + 1);
        if (meter.stopping_.load(std::memory_order_acquire)) {
            return;
        }
        const Chunk& c = meter.chunks_[set];
        meter.weighRadarShare(c);
        meter.scanUnclaimedPeaks(c, chunk, true);
        meter.combine(c);
        const bool last = c.last;
        // The chunk before is released one chunk late, when the caller has most likely scanned its
        // share of that chunk's peaks too, so the flush takes lines neither core still reads.
        const auto releaseSet = [&meter](std::size_t s) {
            const int count = meter.chunks_[s].count;
            for (auto& samples : meter.samples_[s]) {
                release(samples.data(), count);
            }
        };
        if (chunk > 0) {
            releaseSet((set + setCount - 1) % setCount);
        }
        if (last) {
            releaseSet(set);
        }
        meter.chunksReleased_.store(last ? chunk + 1 : chunk, std::memory_order_release);
        meter.chunksReleased_.notify_one();
        if (last) {
            return;
        }
    }
}

void FalbrinMeter::scanUnclaimedPeaks(const Chunk& c, std::uint32_t index, bool fromBack) noexcept {
    // The caller takes channels from the front, the second thread from the back, so each channel's
    // scanner mostly stays on one core. Low byte: taken from the front; next: from the back.
    auto& claimed = peaksClaimed_[static_cast<std::size_t>(c.set)];
    for (;;) {
        int seen = claimed.load(std::memory_order_relaxed);
        int slot = 0;
        do {
            const int front = seen & 0xFF;
            const int back = seen >> 8;
            if (front + back >= slotCount) {
                return;
            }
            slot = fromBack ? slotCount - 1 - back : front;
        } while (!claimed.compare_exchange_weak(seen, fromBack ? seen + 0x100 : seen + 1, std::memory_order_relaxed));
        auto& scanned = peaksScanned_[static_cast<std::size_t>(slot)];
        awaitCount(scanned, index);
        scanPeaks(slot, c);
        scanned.store(index + 1, std::memory_order_release);
        scanned.notify_one();
    }
}

void FalbrinMeter::runTask(const Task& task, const Chunk& c) noexcept {
    switch (task.kind) {
    case Task::Kind::weigh:
        weighGroup(groups_[static_cast<std::size_t>(task.index)], c);
        break;
    case Task::Kind::peaks:
        scanPeaks(task.index, c);
        break;
    case Task::Kind::combine:
        if (c.previousSet >= 0) {
            combine(chunks_[static_cast<std::size_t>(c.previousSet)]);
        }
        break;
    }
}

void FalbrinMeter::scanPeaks(int slot, const Chunk& c) noexcept {
    auto& scanner = scanners_[static_cast<std::size_t>(slot)];
    const auto& samples = samples_[static_cast<std::size_t>(c.set)][static_cast<std::size_t>(slot)];
    scanner.scan(samples.data(), c.count, c.last);
}

void FalbrinMeter::combine(const Chunk& chunk) noexcept {
    const auto s = static_cast<std::size_t>(chunk.set);
    const int count = chunk.count;
    const int segments = chunk.segments;
    if (radar_ != nullptr && !radarInWeighing_) {
        // The radar's own order: from 0, the weighted slots one after another; the leading group has
        // summed its own.
        const auto first = static_cast<std::size_t>(groups_.front().size);
        const double* lead = radarLead_[s].data();
        for (std::size_t f = 0; f < static_cast<std::size_t>(count); ++f) {
            double power = lead[f];
            for (std::size_t j = first; j < weightedSlots.size(); ++j) {
                power += radarEnergy_[s][static_cast<std::size_t>(weightedSlots[j])][f];
            }
            power_[f] = power;
        }
        radar_->pushPowers(power_.data(), count);
    }
    for (std::size_t j = 0; j < static_cast<std::size_t>(segments); ++j) {
        double energy = 0;
        for (const int slot : weightedSlots) {
            const auto k = static_cast<std::size_t>(slot);
            energy += gain_[k] * segmentSums_[s][k][j];
        }
        addSegment(energy, segmentFrames_[s][j]);
    }
}

void FalbrinMeter::addSegment(double energy, long long frames) noexcept {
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
        const double power = window(momentarySegments);
        momentary_.add(power);
        momentaryMax_ = std::max(momentaryMax_, power);
    }
    if (segmentsDone_ >= shortTermSegments) {
        const double power = window(shortTermSegments);
        shortTerm_.add(power);
        shortTermMax_ = std::max(shortTermMax_, power);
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

void FalbrinMeter::dispatch(int count) noexcept {
    pool_.wait();  // the threads are done with the last chunk and its buffers
    Chunk& c = prepareChunk(count);
    c.previousSet = lastDispatchedSet_;
    lastDispatchedSet_ = c.set;
    roundSet_ = c.set;
    pool_.start(&FalbrinMeter::runRound, this);
    if (framesDispatched_ == totalFrames_) {
        pool_.wait();
        combine(c);
        lastDispatchedSet_ = -1;
    }
}

void FalbrinMeter::stream(int count) noexcept {
    Chunk& c = prepareChunk(count);
    peaksClaimed_[static_cast<std::size_t>(c.set)].store(0, std::memory_order_relaxed);
    if (!streamStarted_) {
        streamStarted_ = true;
        pool_.start(&FalbrinMeter::runStream, this);
    }
    const std::uint32_t chunk = chunksStreamed_++;
    chunksDecoded_.store(chunk + 1, std::memory_order_release);
    chunksDecoded_.notify_one();
    // The peaks of the chunk before, which the second thread takes its part of once it has weighed
    // that chunk: whichever thread is ahead scans more of them.
    if (chunk > 0) {
        const auto before = static_cast<std::size_t>((c.set + setCount - 1) % setCount);
        scanUnclaimedPeaks(chunks_[before], chunk - 1, false);
    }
    if (c.last) {
        scanUnclaimedPeaks(c, chunk, false);
        awaitCount(chunksReleased_, chunk + 1);
        pool_.wait();
        return;
    }
    // The next set last held chunk `chunk + 1 - setCount`: it must be weighed before it is decoded into.
    awaitCount(chunksReleased_, chunk + 2 - static_cast<std::uint32_t>(setCount));
}

FalbrinMeter::~FalbrinMeter() {
    // A stream given up half way: the second thread leaves instead of waiting for the next chunk.
    stopping_.store(true, std::memory_order_release);
    chunksDecoded_.fetch_add(1u, std::memory_order_acq_rel);
    chunksDecoded_.notify_one();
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
    const auto frameBytes = static_cast<std::size_t>(slotCount * ml::traitsOf(format).width);
    framesPushed_ += count;
    while (count > 0) {
        if (decodeInRounds_ && staged_ > 0 && format != stagingFormat_) {
            decodeStaged();
            dispatch(staged_);
            staged_ = 0;
        }
        // Decoded into the buffer set the threads are not working on; with threads, while they work.
        const int n = std::min(count, chunkFrames_ - staged_);
        if (decodeInRounds_) {
            std::memcpy(staging_.data() + static_cast<std::size_t>(staged_) * frameBytes, data,
                        static_cast<std::size_t>(n) * frameBytes);
            stagingFormat_ = format;
        } else {
            decodeBlock(data, n, staged_, format);
        }
        staged_ += n;
        data += static_cast<std::size_t>(n) * frameBytes;
        count -= n;
        if (staged_ == chunkFrames_ || framesDispatched_ + staged_ == totalFrames_) {
            if (streaming_) {
                stream(staged_);
            } else {
                if (decodeInRounds_) {
                    decodeStaged();
                }
                dispatch(staged_);
            }
            staged_ = 0;
        }
    }
    if (remaining() == 0) {
        releaseRadar();  // every frame is in it: its owner may finish it
    }
}

void FalbrinMeter::decodeStaged() noexcept {
    pool_.wait();  // one round at a time: the last one, on other buffer sets, ends first
    pool_.start(&FalbrinMeter::runDecode, this);
    pool_.wait();
}

void FalbrinMeter::runDecode(void* context, int thread) noexcept {
    auto& meter = *static_cast<FalbrinMeter*>(context);
    for (int position = thread; position < slotCount; position += meter.pool_.shares()) {
        meter.decodeStagedPosition(position);
    }
}

void FalbrinMeter::finish(FalbrinMeterResult& out) const noexcept {
    const auto figure = [](double value) { return std::isfinite(value) ? static_cast<float>(value) : noValue; };
    out.integrated = figure(momentary_.gatedLoudness(10));
    out.range = figure(shortTerm_.percentileSpread(20, 0.10, 0.95));
    out.momentaryMax = momentary_.total() > 0 ? figure(ms::BlockHistogram::loudness(momentaryMax_)) : noValue;
    out.shortTermMax = shortTerm_.total() > 0 ? figure(ms::BlockHistogram::loudness(shortTermMax_)) : noValue;
    float truePeak = 0;
    float samplePeak = 0;
    for (std::size_t k = 0; k < slotCount; ++k) {
        out.channelTruePeak[k] = decibels(scanners_[k].truePeak());
        out.channelSamplePeak[k] = decibels(scanners_[k].samplePeak());
        truePeak = std::max(truePeak, scanners_[k].truePeak());
        samplePeak = std::max(samplePeak, scanners_[k].samplePeak());
    }
    out.truePeak = decibels(truePeak);
    out.samplePeak = decibels(samplePeak);
}

extern "C" {

FalbrinMeter* FalbrinMeterCreate(double sampleRate, long long frames, const int* channelMap, int threads,
                                 FalbrinRadar* radar) {
    if (threads < 1 || threads > FalbrinMeter::maxThreads ||
        !FalbrinRadar::acceptsStream(sampleRate, frames, channelMap)) {
        return nullptr;
    }
    if (radar != nullptr) {
        if (radar->fedByMeter() || radar->framesPushed() != 0 || radar->totalFrames() != frames ||
            radar->sampleRate() != sampleRate) {
            return nullptr;
        }
        for (std::size_t k = 0; k < FalbrinMeter::slotCount; ++k) {
            if (radar->inputMap().source[k] != channelMap[k]) {
                return nullptr;
            }
        }
    }
    try {
        auto meter = std::make_unique<FalbrinMeter>(sampleRate, frames, channelMap, threads, radar);
        if (radar != nullptr) {
            radar->attachToMeter();
        }
        return meter.release();
    } catch (...) {
        return nullptr;
    }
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

bool FalbrinMeterFinish(FalbrinMeter* meter, FalbrinMeterResult* out) {
    if (meter == nullptr || out == nullptr || meter->remaining() != 0) {
        return false;
    }
    meter->finish(*out);
    return true;
}

void FalbrinMeterDestroy(FalbrinMeter* meter) { std::unique_ptr<FalbrinMeter> owned(meter); }

}  // extern "C"
