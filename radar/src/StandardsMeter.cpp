// SPDX-License-Identifier: MIT
#include "StandardsMeter.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <numeric>

#include "Bs1770Weighting.hpp"
#include "FileMeter.hpp"
#include "SampleDecode.hpp"

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

namespace ml = morvel::loudness;
namespace mm = morvel::meter;

namespace {

constexpr float noValue = std::numeric_limits<float>::quiet_NaN();

// The weighted slots, in the order their powers are summed: L R C LS RS.
constexpr std::array<int, 5> weightedSlots{0, 1, 2, 4, 5};
// BS.1770 channel weights of a 5.1 programme in slot order; the LFE is not measured.
constexpr std::array<double, 6> bs1770Gains{1.0, 1.0, 1.0, 0.0, 1.41, 1.41};

#if defined(__GNUC__) || defined(__clang__)
// The radar's and the meter's filters of a group's channels side by side: the same steps on
// different coefficients. Every lane does exactly the scalar arithmetic (no contraction is allowed
// in this library).
typedef double Quad __attribute__((vector_size(32)));
#else
#error "the standards meter needs the GNU vector extension"
#endif

float decibels(double magnitude) noexcept {
    return magnitude > 0 ? static_cast<float>(20 * std::log10(magnitude)) : noValue;
}

/// Calls `f.operator()<Width, IsFloat, BigEndian>()` for a format index of `formatIndex`.
template <class F>
void withFormat(int format, F&& f) {
    switch (format) {
    case 0:
        f.template operator()<2, false, false>();
        break;
    case 1:
        f.template operator()<2, false, true>();
        break;
    case 2:
        f.template operator()<3, false, false>();
        break;
    case 3:
        f.template operator()<3, false, true>();
        break;
    case 4:
        f.template operator()<4, false, false>();
        break;
    case 5:
        f.template operator()<4, false, true>();
        break;
    case 6:
        f.template operator()<4, true, false>();
        break;
    case 7:
        f.template operator()<4, true, true>();
        break;
    case 8:
        f.template operator()<8, true, false>();
        break;
    default:
        f.template operator()<8, true, true>();
        break;
    }
}

}  // namespace

/// One channel's filter memories (shelf z1, z2, high pass z1, z2) for the radar and the meter.
struct FalbrinMeter::ChannelState {
    std::array<double, 4> radar{};
    std::array<double, 4> meter{};
    double squares = 0;  // the meter's sum of squares over the segment being filled
};

/// Channels weighed together on one thread, their filters packed side by side in vector lanes.
struct FalbrinMeter::Group {
    int size = 0;
    bool leads = false;  // the first group: its channels come first in every sum over slots
    std::array<int, 5> slots{};
    std::array<ChannelState, 5> state{};
};

struct FalbrinMeter::Task {
    enum class Kind { weigh, peaks, combine };
    Kind kind;
    int index;  // the group or the slot
};

/// What a round, or the streaming thread, works on.
struct FalbrinMeter::Chunk {
    int count = 0;
    int set = 0;
    int segments = 0;              // segments ending in this chunk
    std::vector<int> segmentEnds;  // their ends, frames into the chunk
    bool last = false;
    // The previous chunk, combined in this round.
    bool pending = false;
    int pendingSet = 0;
    int pendingCount = 0;
    int pendingSegments = 0;
};

int FalbrinMeter::formatIndex(int bytesPerSample, bool isFloat, bool bigEndian) noexcept {
    const int order = bigEndian ? 1 : 0;
    switch (bytesPerSample) {
    case 2:
        return isFloat ? -1 : 0 + order;
    case 3:
        return isFloat ? -1 : 2 + order;
    case 4:
        return (isFloat ? 6 : 4) + order;
    case 8:
        return isFloat ? 8 + order : -1;
    default:
        return -1;
    }
}

FalbrinMeter::FalbrinMeter(double sampleRate, long long frames, const int* channelMap, int threads, FalbrinRadar* radar)
    : sampleRate_(sampleRate),
      chunkFrames_(threads <= 2 ? fewThreadsChunk : manyThreadsChunk),
      totalFrames_(frames),
      radar_(radar),
      radarWeighting_(ml::KWeighting::forRate(sampleRate)),
      meterWeighting_(mm::bs1770Weighting(sampleRate)),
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
    meterSegmentEnd_ = segmentEnd(0);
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
    streaming_ = threads == 2;
    if (streaming_) {
        return;  // two threads share the work chunk by chunk instead (stream, runStream)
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
        meter.combine(c.set, c.count, c.segments);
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
        meter.chunksWeighed_.store(last ? chunk + 1 : chunk, std::memory_order_release);
        meter.chunksWeighed_.notify_one();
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

namespace {

/// Where a pass over `Count` channels of a group keeps them in its packed vectors: up to two channels
/// in one register (the radar's filters, then the meter's), three or four in two (the radar's filters
/// in the first, the meter's in the second, so both take the same input). Lane i is lane i % 4 of
/// register i / 4.
template <int Count>
struct PassLayout {
    static_assert(Count >= 1 && Count <= 4);
    static constexpr int count = Count;
    static constexpr bool radarLanes = true;
    static constexpr int quads = Count <= 2 ? 1 : 2;
    static constexpr bool used(int i) noexcept { return Count <= 2 ? i < 2 * Count : i % 4 < Count; }
    static constexpr int channel(int i) noexcept { return Count <= 2 ? i % Count : i % 4; }
    static constexpr bool meter(int i) noexcept { return Count <= 2 ? i >= Count : i >= 4; }
    /// The lane of channel j's radar filter (its meter filter is `meterLane`).
    static constexpr int radarLane(int j) noexcept { return j; }
    static constexpr int meterLane(int j) noexcept { return Count <= 2 ? Count + j : 4 + j; }
};

/// Two threads split the filters of one group of all five weighted channels: the second thread runs
/// every radar filter, four in the first register, the fifth beside the fifth channel's meter filter
/// in the second, and feeds the radar's windows as it weighs; the caller runs the other four meter
/// filters as it decodes (MeterLanes).
struct RadarShareLayout {
    static constexpr int count = 5;
    static constexpr bool radarLanes = true;
    static constexpr int quads = 2;
    static constexpr bool used(int i) noexcept { return i < 6; }
    static constexpr int channel(int i) noexcept { return i < 4 ? i : 4; }
    static constexpr bool meter(int i) noexcept { return i == 5; }
    static constexpr int radarLane(int j) noexcept { return j; }
    static constexpr int meterLane(int j) noexcept { return j == 4 ? 5 : -1; }
};

}  // namespace

template <class Layout>
[[gnu::always_inline]] inline void FalbrinMeter::weighPass(Group& group, int first, const Chunk& c) noexcept {
    constexpr int Count = Layout::count;
    constexpr int quads = Layout::quads;
    const auto set = static_cast<std::size_t>(c.set);
    std::array<const float*, Count> source;
    std::array<double*, Count> radarOut;
    std::array<double*, Count> segmentOut;
    std::array<ChannelState*, Count> state;
    for (std::size_t j = 0; j < Count; ++j) {
        const auto member = static_cast<std::size_t>(first) + j;
        const auto slot = static_cast<std::size_t>(group.slots[member]);
        source[j] = samples_[set][slot].data();
        radarOut[j] = radarEnergy_[set][slot].data();
        segmentOut[j] = segmentSums_[set][slot].data();
        state[j] = &group.state[member];
    }
    // The leading group sums its channels' radar energies itself, in the combination's order: the
    // first pass from 0, the next ones on from what the previous left.
    double* const leadOut = group.leads && Layout::radarLanes ? radarLead_[set].data() : nullptr;
    const bool leadFromZero = first == 0;
    Quad sb0[quads], sb1[quads], sb2[quads], sa1[quads], sa2[quads];
    Quad pb0[quads], pb1[quads], pb2[quads], pa1[quads], pa2[quads];
    Quad weight[quads], shelf1[quads], shelf2[quads], pass1[quads], pass2[quads], sum[quads];
    for (int q = 0; q < quads; ++q) {
        for (int l = 0; l < 4; ++l) {
            const int i = 4 * q + l;
            if (!Layout::used(i)) {
                // An unused lane stays all zero; its channel index lies past the pass's channels.
                sb0[q][l] = sb1[q][l] = sb2[q][l] = sa1[q][l] = sa2[q][l] = 0;
                pb0[q][l] = pb1[q][l] = pb2[q][l] = pa1[q][l] = pa2[q][l] = 0;
                weight[q][l] = shelf1[q][l] = shelf2[q][l] = pass1[q][l] = pass2[q][l] = sum[q][l] = 0;
                continue;
            }
            const bool meter = Layout::meter(i);
            const auto j = static_cast<std::size_t>(Layout::channel(i));
            const ml::KWeighting& k = meter ? meterWeighting_ : radarWeighting_;
            const ChannelState& memories = *state[j];
            const double* memory = meter ? memories.meter.data() : memories.radar.data();
            sb0[q][l] = k.shelf.b0;
            sb1[q][l] = k.shelf.b1;
            sb2[q][l] = k.shelf.b2;
            sa1[q][l] = k.shelf.a1;
            sa2[q][l] = k.shelf.a2;
            pb0[q][l] = k.highPass.b0;
            pb1[q][l] = k.highPass.b1;
            pb2[q][l] = k.highPass.b2;
            pa1[q][l] = k.highPass.a1;
            pa2[q][l] = k.highPass.a2;
            // (1 v) v is v v exactly, so the meter's lanes square as the radar's weigh.
            const auto slot = static_cast<std::size_t>(group.slots[static_cast<std::size_t>(first) + j]);
            weight[q][l] = meter ? 1.0 : radarWeight_[slot];
            shelf1[q][l] = memory[0];
            shelf2[q][l] = memory[1];
            pass1[q][l] = memory[2];
            pass2[q][l] = memory[3];
            sum[q][l] = meter ? memories.squares : 0;
        }
    }

    int segment = 0;
    int segmentStop = c.segments > 0 ? c.segmentEnds[0] : -1;  // the frame after the segment's last
    // One frame through every lane; returns the leading group's radar power so far.
    const auto step = [&](int f) __attribute__((always_inline)) {
        double x[Count];
#pragma GCC unroll 5
        for (std::size_t j = 0; j < Count; ++j) {
            x[j] = static_cast<double>(source[j][f]);
        }
        Quad e[quads];
#pragma GCC unroll 3
        for (int q = 0; q < quads; ++q) {
            Quad in;
#pragma GCC unroll 4
            for (int l = 0; l < 4; ++l) {
                const int i = 4 * q + l;
                in[l] = Layout::used(i) ? x[Layout::channel(i)] : 0.0;
            }
            // The radar's steps exactly (kWeight), in every lane.
            const Quad y = sb0[q] * in + shelf1[q];
            shelf1[q] = sb1[q] * in - sa1[q] * y + shelf2[q];
            shelf2[q] = sb2[q] * in - sa2[q] * y;
            const Quad v = pb0[q] * y + pass1[q];
            pass1[q] = pb1[q] * y - pa1[q] * v + pass2[q];
            pass2[q] = pb2[q] * y - pa2[q] * v;
            e[q] = weight[q] * v * v;
            sum[q] += e[q];
        }
        double lead = 0;
        if constexpr (Layout::radarLanes) {
            if (leadOut != nullptr) {
                lead = leadFromZero ? 0.0 : leadOut[f];
#pragma GCC unroll 5
                for (int j = 0; j < Count; ++j) {
                    lead += e[Layout::radarLane(j) / 4][Layout::radarLane(j) % 4];
                }
            } else {
#pragma GCC unroll 5
                for (int j = 0; j < Count; ++j) {
                    radarOut[static_cast<std::size_t>(j)][f] = e[Layout::radarLane(j) / 4][Layout::radarLane(j) % 4];
                }
            }
        }
        if (f + 1 == segmentStop) {
            for (int j = 0; j < Count; ++j) {
                const int i = Layout::meterLane(j);
                if (i >= 0) {
                    segmentOut[static_cast<std::size_t>(j)][segment] = sum[i / 4][i % 4];
                }
            }
            for (int q = 0; q < quads; ++q) {
                sum[q] = Quad{0, 0, 0, 0};
            }
            ++segment;
            segmentStop = segment < c.segments ? c.segmentEnds[static_cast<std::size_t>(segment)] : -1;
        }
        return lead;
    };
    if (leadOut != nullptr && first + Count == group.size && radarInWeighing_) {
        // The last pass over every weighted slot: its powers go straight into the radar's windows,
        // whose sums then run beside the filters.
        int f = 0;
        radar_->pushPowersFrom(
            c.count, [&]() __attribute__((always_inline)) { return step(f++); });
    } else if (leadOut != nullptr) {
        for (int f = 0; f < c.count; ++f) {
            leadOut[f] = step(f);
        }
    } else {
        for (int f = 0; f < c.count; ++f) {
            step(f);
        }
    }
    for (int i = 0; i < 4 * quads; ++i) {
        if (!Layout::used(i)) {
            continue;
        }
        ChannelState& memories = *state[static_cast<std::size_t>(Layout::channel(i))];
        double* memory = Layout::meter(i) ? memories.meter.data() : memories.radar.data();
        memory[0] = shelf1[i / 4][i % 4];
        memory[1] = shelf2[i / 4][i % 4];
        memory[2] = pass1[i / 4][i % 4];
        memory[3] = pass2[i / 4][i % 4];
        if (Layout::meter(i)) {
            memories.squares = sum[i / 4][i % 4];
        }
    }
}

template <int Size>
[[gnu::always_inline]] inline void FalbrinMeter::weighLanes(Group& group, const Chunk& chunk) noexcept {
    // At most four channels a pass, so a pass's filter memories stay in registers.
    if constexpr (Size <= 4) {
        weighPass<PassLayout<Size>>(group, 0, chunk);
    } else {
        weighPass<PassLayout<4>>(group, 0, chunk);
        weighPass<PassLayout<Size - 4>>(group, 4, chunk);
    }
}

template <int Size>
void FalbrinMeter::weigh(Group& group, const Chunk& chunk) noexcept {
    weighLanes<Size>(group, chunk);
}

#if defined(__x86_64__)
// AVX2 without FMA: four lanes a register, each lane still the plain separate multiply and add.
template <int Size>
__attribute__((target("avx2"))) void FalbrinMeter::weighWide(Group& group, const Chunk& chunk) noexcept {
    weighLanes<Size>(group, chunk);
}
#else
template <int Size>
void FalbrinMeter::weighWide(Group& group, const Chunk& chunk) noexcept {
    weighLanes<Size>(group, chunk);
}
#endif

template <class Layout>
void FalbrinMeter::weighShare(const Chunk& chunk) noexcept {
    weighPass<Layout>(groups_.front(), 0, chunk);
}

#if defined(__x86_64__)
template <class Layout>
__attribute__((target("avx2"))) void FalbrinMeter::weighShareWide(const Chunk& chunk) noexcept {
    weighPass<Layout>(groups_.front(), 0, chunk);
}
#else
template <class Layout>
void FalbrinMeter::weighShareWide(const Chunk& chunk) noexcept {
    weighPass<Layout>(groups_.front(), 0, chunk);
}
#endif

void FalbrinMeter::weighRadarShare(const Chunk& chunk) noexcept {
    wideLanes_ ? weighShareWide<RadarShareLayout>(chunk) : weighShare<RadarShareLayout>(chunk);
}

/// The caller's share of the filters with two threads: the meter filters of the first four weighted
/// channels side by side in one register, in the arithmetic of weighPass's meter lanes, frame by
/// frame as the caller decodes.
struct FalbrinMeter::MeterLanes {
    static constexpr std::size_t channels = 4;
    Quad sb0, sb1, sb2, sa1, sa2, pb0, pb1, pb2, pa1, pa2;
    Quad shelf1, shelf2, pass1, pass2, sum;
    std::array<const float*, channels> source;
    std::array<double*, channels> segmentOut;
    int segmentStop;  // the frame, within the chunk, that ends the segment being filled

    [[gnu::always_inline]] inline void load(FalbrinMeter& m, std::size_t set) noexcept {
        const ml::KWeighting& k = m.meterWeighting_;
        sb0 = Quad{} + k.shelf.b0;
        sb1 = Quad{} + k.shelf.b1;
        sb2 = Quad{} + k.shelf.b2;
        sa1 = Quad{} + k.shelf.a1;
        sa2 = Quad{} + k.shelf.a2;
        pb0 = Quad{} + k.highPass.b0;
        pb1 = Quad{} + k.highPass.b1;
        pb2 = Quad{} + k.highPass.b2;
        pa1 = Quad{} + k.highPass.a1;
        pa2 = Quad{} + k.highPass.a2;
        const Group& group = m.groups_.front();
        for (std::size_t j = 0; j < channels; ++j) {
            const auto slot = static_cast<std::size_t>(group.slots[j]);
            const ChannelState& state = group.state[j];
            source[j] = m.samples_[set][slot].data();
            segmentOut[j] = m.segmentSums_[set][slot].data();
            const auto l = static_cast<int>(j);
            shelf1[l] = state.meter[0];
            shelf2[l] = state.meter[1];
            pass1[l] = state.meter[2];
            pass2[l] = state.meter[3];
            sum[l] = state.squares;
        }
        segmentStop = static_cast<int>(m.meterSegmentEnd_ - m.framesDispatched_) - 1;
    }

    /// Frame `f` of the chunk, already decoded.
    [[gnu::always_inline]] inline void step(FalbrinMeter& m, int f) noexcept {
        const auto at = static_cast<std::size_t>(f);
        const Quad in{static_cast<double>(source[0][at]), static_cast<double>(source[1][at]),
                      static_cast<double>(source[2][at]), static_cast<double>(source[3][at])};
        const Quad y = sb0 * in + shelf1;
        shelf1 = sb1 * in - sa1 * y + shelf2;
        shelf2 = sb2 * in - sa2 * y;
        const Quad v = pb0 * y + pass1;
        pass1 = pb1 * y - pa1 * v + pass2;
        pass2 = pb2 * y - pa2 * v;
        sum += v * v;  // (1 v) v in the meter lanes of weighPass: the same value
        if (f == segmentStop) {
            const auto b = static_cast<std::size_t>(m.meterSegmentsInChunk_++);
            for (std::size_t j = 0; j < channels; ++j) {
                segmentOut[j][b] = sum[static_cast<int>(j)];
            }
            sum = Quad{0, 0, 0, 0};
            m.meterSegmentEnd_ = m.segmentEnd(++m.meterSegment_);
            segmentStop = static_cast<int>(m.meterSegmentEnd_ - m.framesDispatched_) - 1;
        }
    }

    [[gnu::always_inline]] inline void store(FalbrinMeter& m) const noexcept {
        Group& group = m.groups_.front();
        for (std::size_t j = 0; j < channels; ++j) {
            ChannelState& state = group.state[j];
            const auto l = static_cast<int>(j);
            state.meter = {shelf1[l], shelf2[l], pass1[l], pass2[l]};
            state.squares = sum[l];
        }
    }
};

void FalbrinMeter::runTask(const Task& task, const Chunk& c) noexcept {
    switch (task.kind) {
    case Task::Kind::weigh: {
        Group& group = groups_[static_cast<std::size_t>(task.index)];
        const bool wide = wideLanes_;
        switch (group.size) {
        case 1:
            wide ? weighWide<1>(group, c) : weigh<1>(group, c);
            break;
        case 2:
            wide ? weighWide<2>(group, c) : weigh<2>(group, c);
            break;
        case 3:
            wide ? weighWide<3>(group, c) : weigh<3>(group, c);
            break;
        default:
            wide ? weighWide<5>(group, c) : weigh<5>(group, c);
            break;
        }
        break;
    }
    case Task::Kind::peaks:
        scanPeaks(task.index, c);
        break;
    case Task::Kind::combine:
        if (c.pending) {
            combine(c.pendingSet, c.pendingCount, c.pendingSegments);
        }
        break;
    }
}

void FalbrinMeter::scanPeaks(int slot, const Chunk& c) noexcept {
    auto& scanner = scanners_[static_cast<std::size_t>(slot)];
    const auto& samples = samples_[static_cast<std::size_t>(c.set)][static_cast<std::size_t>(slot)];
    scanner.scan(samples.data(), c.count, c.last);
}

template <int Width, bool IsFloat, bool BigEndian, bool WeighMeter>
[[gnu::always_inline]] inline void FalbrinMeter::decodeFrames(const unsigned char* data, int count, int at) noexcept {
    // By position within the frame, so each frame is read front to back.
    constexpr std::size_t frameBytes = slotCount * Width;
    const auto set = static_cast<std::size_t>(nextSet_);
    std::array<float*, slotCount> out;
    for (std::size_t k = 0; k < slotCount; ++k) {
        out[static_cast<std::size_t>(source_[k])] = samples_[set][k].data() + at;
    }
    // With two threads the caller runs the meter filters of the first four weighted channels as it
    // decodes, in the arithmetic of weighPass's meter lanes, where they fill the time the decoding
    // spends waiting on its stores.
    MeterLanes lanes;
    if constexpr (WeighMeter) {
        if (at == 0) {
            meterSegmentsInChunk_ = 0;
        }
        lanes.load(*this, set);
    }
    int f = 0;
    if constexpr (!IsFloat && Width == 3) {
        // A word read from each sample's first byte, the byte after it shifted out: the same value as
        // decodeSample, since a 24-bit integer and its power-of-two scale are exact in single
        // precision. The last frame has no byte after it and takes the plain way.
        for (; f + 1 < count; ++f, data += frameBytes) {
#pragma GCC unroll 6
            for (std::size_t j = 0; j < slotCount; ++j) {
                std::uint32_t word;
                std::memcpy(&word, data + j * Width, sizeof word);
                if constexpr (BigEndian) {
                    word = __builtin_bswap32(word) & 0xFFFFFF00u;
                } else {
                    word <<= 8;
                }
                out[j][f] = static_cast<float>(std::bit_cast<std::int32_t>(word)) * 0x1p-31f;
            }
            if constexpr (WeighMeter) {
                lanes.step(*this, at + f);
            }
        }
    }
    for (; f < count; ++f, data += frameBytes) {
#pragma GCC unroll 6
        for (std::size_t j = 0; j < slotCount; ++j) {
            out[j][f] = ml::decodeSample<Width, IsFloat, BigEndian>(data + j * Width);
        }
        if constexpr (WeighMeter) {
            lanes.step(*this, at + f);
        }
    }
    if constexpr (WeighMeter) {
        lanes.store(*this);
    }
}

template <int Width, bool IsFloat, bool BigEndian>
void FalbrinMeter::decode(const unsigned char* data, int count, int at) noexcept {
    decodeFrames<Width, IsFloat, BigEndian, false>(data, count, at);
}

template <int Width, bool IsFloat, bool BigEndian>
void FalbrinMeter::decodeWeighing(const unsigned char* data, int count, int at) noexcept {
    decodeFrames<Width, IsFloat, BigEndian, true>(data, count, at);
}

#if defined(__x86_64__)
template <int Width, bool IsFloat, bool BigEndian>
__attribute__((target("avx2"))) void FalbrinMeter::decodeWeighingWide(const unsigned char* data, int count,
                                                                      int at) noexcept {
    decodeFrames<Width, IsFloat, BigEndian, true>(data, count, at);
}
#else
template <int Width, bool IsFloat, bool BigEndian>
void FalbrinMeter::decodeWeighingWide(const unsigned char* data, int count, int at) noexcept {
    decodeFrames<Width, IsFloat, BigEndian, true>(data, count, at);
}
#endif

void FalbrinMeter::combine(int set, int count, int segments) noexcept {
    const auto s = static_cast<std::size_t>(set);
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

namespace {

std::size_t frameBytesOf(int format) noexcept {
    const int width = format < 2 ? 2 : format < 4 ? 3 : format < 8 ? 4 : 8;
    return static_cast<std::size_t>(FalbrinMeter::slotCount * width);
}

}  // namespace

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
    c.pending = hasPending_;
    c.pendingSet = pendingSet_;
    c.pendingCount = pendingCount_;
    c.pendingSegments = pendingSegments_;
    hasPending_ = true;
    pendingSet_ = c.set;
    pendingCount_ = count;
    pendingSegments_ = c.segments;
    roundSet_ = c.set;
    pool_.start(&FalbrinMeter::runRound, this);
    if (framesDispatched_ == totalFrames_) {
        pool_.wait();
        combine(pendingSet_, pendingCount_, pendingSegments_);
        hasPending_ = false;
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
        awaitCount(chunksWeighed_, chunk + 1);
        pool_.wait();
        return;
    }
    // The next set last held chunk `chunk + 1 - setCount`: it must be weighed before it is decoded into.
    awaitCount(chunksWeighed_, chunk + 2 - static_cast<std::uint32_t>(setCount));
}

FalbrinMeter::~FalbrinMeter() {
    // A stream given up half way: the second thread leaves instead of waiting for the next chunk.
    stopping_.store(true, std::memory_order_release);
    chunksDecoded_.fetch_add(1u, std::memory_order_acq_rel);
    chunksDecoded_.notify_one();
    pool_.wait();
}

void FalbrinMeter::push(const unsigned char* data, int count, int format) noexcept {
    const std::size_t frameBytes = frameBytesOf(format);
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
            withFormat(format, [&]<int Width, bool IsFloat, bool BigEndian>() {
                if (!streaming_) {
                    decode<Width, IsFloat, BigEndian>(data, n, staged_);
                } else if (wideLanes_) {
                    decodeWeighingWide<Width, IsFloat, BigEndian>(data, n, staged_);
                } else {
                    decodeWeighing<Width, IsFloat, BigEndian>(data, n, staged_);
                }
            });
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
}

void FalbrinMeter::decodeStaged() noexcept {
    pool_.wait();  // one round at a time: the last one, on other buffer sets, ends first
    pool_.start(&FalbrinMeter::runDecode, this);
    pool_.wait();
}

void FalbrinMeter::runDecode(void* context, int thread) noexcept {
    auto& meter = *static_cast<FalbrinMeter*>(context);
    for (int position = thread; position < slotCount; position += meter.pool_.shares()) {
        withFormat(meter.stagingFormat_, [&]<int Width, bool IsFloat, bool BigEndian>() {
            meter.decodePosition<Width, IsFloat, BigEndian>(position);
        });
    }
}

template <int Width, bool IsFloat, bool BigEndian>
void FalbrinMeter::decodePosition(int position) noexcept {
    constexpr std::size_t frameBytes = slotCount * Width;
    std::size_t slot = 0;
    while (source_[slot] != position) {
        ++slot;
    }
    float* out = samples_[static_cast<std::size_t>(nextSet_)][slot].data();
    const unsigned char* data = staging_.data() + static_cast<std::size_t>(position) * Width;
    const int count = staged_;
    int f = 0;
    if constexpr (!IsFloat && Width == 3) {
        // As in decode: a word from the sample's first byte, the byte after it shifted out.
        for (; f + 1 < count; ++f, data += frameBytes) {
            std::uint32_t word;
            std::memcpy(&word, data, sizeof word);
            if constexpr (BigEndian) {
                word = __builtin_bswap32(word) & 0xFFFFFF00u;
            } else {
                word <<= 8;
            }
            out[f] = static_cast<float>(std::bit_cast<std::int32_t>(word)) * 0x1p-31f;
        }
    }
    for (; f < count; ++f, data += frameBytes) {
        out[f] = ml::decodeSample<Width, IsFloat, BigEndian>(data);
    }
}

void FalbrinMeter::finish(FalbrinMeterResult& out) const noexcept {
    const auto figure = [](double value) { return std::isfinite(value) ? static_cast<float>(value) : noValue; };
    out.integrated = figure(momentary_.gatedLoudness(10));
    out.range = figure(shortTerm_.percentileSpread(20, 0.10, 0.95));
    out.momentaryMax = momentary_.total() > 0 ? figure(mm::GatingHistogram::loudness(momentaryMax_)) : noValue;
    out.shortTermMax = shortTerm_.total() > 0 ? figure(mm::GatingHistogram::loudness(shortTermMax_)) : noValue;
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
        if (radar->framesPushed() != 0 || radar->totalFrames() != frames || radar->sampleRate() != sampleRate) {
            return nullptr;
        }
        for (std::size_t k = 0; k < FalbrinMeter::slotCount; ++k) {
            if (radar->inputMap().source[k] != channelMap[k]) {
                return nullptr;
            }
        }
    }
    try {
        return std::make_unique<FalbrinMeter>(sampleRate, frames, channelMap, threads, radar).release();
    } catch (...) {
        return nullptr;
    }
}

bool FalbrinMeterPush(FalbrinMeter* meter, const void* data, int frameCount, int bytesPerSample, bool isFloat,
                      bool bigEndian) {
    if (meter == nullptr || data == nullptr || frameCount <= 0 || frameCount > meter->remaining()) {
        return false;
    }
    const int format = FalbrinMeter::formatIndex(bytesPerSample, isFloat, bigEndian);
    if (format < 0) {
        return false;
    }
    meter->push(static_cast<const unsigned char*>(data), frameCount, format);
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
