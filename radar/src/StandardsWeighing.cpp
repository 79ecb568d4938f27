// SPDX-License-Identifier: MIT
// The standards meter's arithmetic per frame: decoding the caller's blocks into per-channel chunks
// and K-weighting them, radar and meter filters side by side in vector lanes. The scheduling of
// this work over the threads, the segments and the figures are in StandardsMeter.cpp.
#include <algorithm>
#include <cstdint>
#include <type_traits>

#include "FileMeter.hpp"
#include "SampleDecode.hpp"
#include "SampleFormat.hpp"
#include "StandardsMeter.hpp"

namespace ml = morvel::loudness;
namespace dsp = morvel::dsp;

namespace {

#if defined(__GNUC__) || defined(__clang__)
// The radar's and the meter's filters of a group's channels side by side: the same steps on
// different coefficients. Every lane does exactly the scalar arithmetic (no contraction is allowed
// in this library).
typedef double Quad __attribute__((vector_size(32)));
#else
#error "the standards meter needs the GNU vector extension"
#endif

}  // namespace

namespace {

/// Where a pass over `Count` channels of a group keeps them in its packed vectors: up to two channels
/// in one register (the radar's filters, then the meter's), three or four in two (the radar's filters
/// in the first, the meter's in the second, so both take the same input). Lane i is lane i % 4 of
/// register i / 4.
template <int Count>
struct PassLayout {
    static_assert(Count >= 1 && Count <= 4);
    static constexpr int count = Count;
    static constexpr int quads = Count <= 2 ? 1 : 2;
    static constexpr bool used(int i) noexcept { return Count <= 2 ? i < 2 * Count : i % 4 < Count; }
    static constexpr int channel(int i) noexcept { return Count <= 2 ? i % Count : i % 4; }
    static constexpr bool meter(int i) noexcept { return Count <= 2 ? i >= Count : i >= 4; }
    /// The lane of channel j's radar filter (its meter filter is `meterLane`).
    static constexpr int radarLane(int j) noexcept { return j; }
    static constexpr int meterLane(int j) noexcept { return Count <= 2 ? Count + j : 4 + j; }
};

/// Two threads split the filters of one group of every weighted channel: the second thread runs
/// every radar filter and feeds the radar's windows as it weighs; the caller runs the meter filters
/// of the first channels as it decodes (MeterLanes), the second thread the others. A pass of the
/// second thread's over `Count` channels packs their radar filters from lane 0 on, the meter filters
/// of the channels from `MeterFrom` on after them (5.1: five radar filters, four in the first
/// register, the fifth beside the fifth channel's meter filter in the second).
template <int Count, int MeterFrom>
struct SharePassLayout {
    static_assert(Count >= 1 && MeterFrom >= 0 && MeterFrom <= Count && 2 * Count - MeterFrom <= 8);
    static constexpr int count = Count;
    static constexpr int lanes = 2 * Count - MeterFrom;
    static constexpr int quads = (lanes + 3) / 4;
    static constexpr bool used(int i) noexcept { return i < lanes; }
    static constexpr int channel(int i) noexcept { return i < Count ? i : MeterFrom + (i - Count); }
    static constexpr bool meter(int i) noexcept { return i >= Count; }
    static constexpr int radarLane(int j) noexcept { return j; }
    static constexpr int meterLane(int j) noexcept { return j >= MeterFrom ? Count + (j - MeterFrom) : -1; }
};

/// The layouts of the second thread's passes with two threads, by the index FalbrinMeter::SharePass
/// names: radar filters alone for up to four channels (the caller runs all their meter filters),
/// five or six channels of which the caller runs four meter filters, then whole passes.
enum ShareLayout : int {
    radarOnly1,
    radarOnly2,
    radarOnly3,
    radarOnly4,
    fiveWithOneMeter,
    sixWithTwoMeters,
    wholePass1,
    wholePass2,
    wholePass3,
    wholePass4,
};

/// The first of a pass's channels whose meter filter it runs (`Count` when it runs none).
template <class Layout>
constexpr int firstMeterChannel() noexcept {
    for (int j = 0; j < Layout::count; ++j) {
        if (Layout::meterLane(j) >= 0) {
            return j;
        }
    }
    return Layout::count;
}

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
    std::array<double*, Count> squaresOut;
    std::array<double, Count> gain;
    for (std::size_t j = 0; j < Count; ++j) {
        const auto member = static_cast<std::size_t>(first) + j;
        const auto slot = static_cast<std::size_t>(group.slots[member]);
        source[j] = samples_[set][slot].data();
        radarOut[j] = radarEnergy_[set][slot].data();
        segmentOut[j] = segmentSums_[set][slot].data();
        squaresOut[j] = meterSquares_[set][slot].data();
        gain[j] = gain_[slot];
        state[j] = &group.state[member];
    }
    // The leading group sums its channels' radar energies itself, in the combination's order: the
    // first pass from 0, the next ones on from what the previous left.
    double* const leadOut = group.leads ? radarLead_[set].data() : nullptr;
    const bool leadFromZero = first == 0;
    // Its meter squares too, each times its channel's weight, into the meter's frame powers; with
    // two threads the caller's share of the meter filters (MeterLanes) has summed the first ones.
    constexpr int meterFrom = firstMeterChannel<Layout>();
    constexpr bool runsMeter = meterFrom < Count;
    // With two threads the second thread's passes go on from the caller's sums into a buffer of its
    // own, so the caller's next stores into this buffer set do not find its lines on the other core.
    const bool onSecondThread = callerMeters_ > 0;
    double* const meterLeadOut =
        !group.leads || !runsMeter ? nullptr : (onSecondThread ? meterPower_.data() : meterLead_[set].data());
    const double* const meterLeadIn =
        onSecondThread && first + meterFrom == callerMeters_ ? meterLead_[set].data() : meterLeadOut;
    const bool meterFromZero = first + meterFrom == 0;
    dsp::KFilter<Quad> filter[quads];
    dsp::KMemory<Quad> memory[quads];
    Quad weight[quads], sum[quads];
    for (int q = 0; q < quads; ++q) {
        for (int l = 0; l < 4; ++l) {
            const int i = 4 * q + l;
            if (!Layout::used(i)) {
                // An unused lane stays all zero; its channel index lies past the pass's channels.
                for (dsp::Biquad<Quad>* section : {&filter[q].shelf, &filter[q].highPass}) {
                    section->b0[l] = section->b1[l] = section->b2[l] = section->a1[l] = section->a2[l] = 0;
                }
                memory[q].shelf1[l] = memory[q].shelf2[l] = memory[q].pass1[l] = memory[q].pass2[l] = 0;
                weight[q][l] = sum[q][l] = 0;
                continue;
            }
            const bool meter = Layout::meter(i);
            const auto j = static_cast<std::size_t>(Layout::channel(i));
            const dsp::KCoefficients& k = meter ? meterWeighting_ : radarWeighting_;
            const ChannelState& memories = *state[j];
            const dsp::KMemory<double>& channel = meter ? memories.meter : memories.radar;
            for (const auto& [to, from] :
                 {std::pair{&filter[q].shelf, &k.shelf}, std::pair{&filter[q].highPass, &k.highPass}}) {
                to->b0[l] = from->b0;
                to->b1[l] = from->b1;
                to->b2[l] = from->b2;
                to->a1[l] = from->a1;
                to->a2[l] = from->a2;
            }
            // (1 v) v is v v exactly, so the meter's lanes square as the radar's weigh.
            const auto slot = static_cast<std::size_t>(group.slots[static_cast<std::size_t>(first) + j]);
            weight[q][l] = meter ? 1.0 : radarWeight_[slot];
            memory[q].shelf1[l] = channel.shelf1;
            memory[q].shelf2[l] = channel.shelf2;
            memory[q].pass1[l] = channel.pass1;
            memory[q].pass2[l] = channel.pass2;
            sum[q][l] = meter ? memories.squares : 0;
        }
    }

    // Each meter lane's channel weight, zero in the others.
    Quad meterGain[quads];
    for (int q = 0; q < quads; ++q) {
        for (int l = 0; l < 4; ++l) {
            const int i = 4 * q + l;
            meterGain[q][l] =
                Layout::used(i) && Layout::meter(i) ? gain[static_cast<std::size_t>(Layout::channel(i))] : 0.0;
        }
    }
    int segment = 0;
    int segmentStop = c.segments > 0 ? c.segmentEnds[0] : -1;  // the frame after the segment's last
    // One frame through every lane; returns the leading group's radar power so far.
    const auto step = [&](int f) __attribute__((always_inline)) {
        double x[Count];
#pragma GCC unroll 8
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
            const Quad v = dsp::kFilterStep(filter[q], memory[q], in);
            e[q] = weight[q] * v * v;
            sum[q] += e[q];
        }
        double lead = 0;
        if (leadOut != nullptr) {
            lead = leadFromZero ? 0.0 : leadOut[f];
#pragma GCC unroll 8
            for (int j = 0; j < Count; ++j) {
                lead += e[Layout::radarLane(j) / 4][Layout::radarLane(j) % 4];
            }
        } else {
#pragma GCC unroll 8
            for (int j = 0; j < Count; ++j) {
                radarOut[static_cast<std::size_t>(j)][f] = e[Layout::radarLane(j) / 4][Layout::radarLane(j) % 4];
            }
        }
        if constexpr (runsMeter) {
            if (meterLeadOut != nullptr) {
                // The products in whole registers, then summed lane by lane in slot order.
                Quad weighted[quads];
#pragma GCC unroll 3
                for (int q = 0; q < quads; ++q) {
                    weighted[q] = meterGain[q] * e[q];
                }
                double power = meterFromZero ? 0.0 : meterLeadIn[f];
#pragma GCC unroll 8
                for (int j = meterFrom; j < Count; ++j) {
                    const int i = Layout::meterLane(j);
                    power += weighted[i / 4][i % 4];
                }
                meterLeadOut[f] = power;
            } else {
#pragma GCC unroll 8
                for (int j = meterFrom; j < Count; ++j) {
                    const int i = Layout::meterLane(j);
                    squaresOut[static_cast<std::size_t>(j)][f] = e[i / 4][i % 4];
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
            c.count, [&]() __attribute__((always_inline)) { return step(f++); }, decodedSlots(c.set));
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
        dsp::KMemory<double>& channel = Layout::meter(i) ? memories.meter : memories.radar;
        const dsp::KMemory<Quad>& lanes = memory[i / 4];
        channel = {lanes.shelf1[i % 4], lanes.shelf2[i % 4], lanes.pass1[i % 4], lanes.pass2[i % 4]};
        dsp::flushTinyMemories(channel);
        if (Layout::meter(i)) {
            memories.squares = sum[i / 4][i % 4];
        }
    }
}

template <class Layout>
void FalbrinMeter::weighGroupPass(Group& group, int first, const Chunk& chunk) noexcept {
    weighPass<Layout>(group, first, chunk);
}

#if defined(__x86_64__)
// AVX2 without FMA: four lanes a register, each lane still the plain separate multiply and add.
template <class Layout>
__attribute__((target("avx2"))) void FalbrinMeter::weighGroupPassWide(Group& group, int first,
                                                                      const Chunk& chunk) noexcept {
    weighPass<Layout>(group, first, chunk);
}
#else
template <class Layout>
void FalbrinMeter::weighGroupPassWide(Group& group, int first, const Chunk& chunk) noexcept {
    weighPass<Layout>(group, first, chunk);
}
#endif

template <class Layout>
void FalbrinMeter::weighPassOf(Group& group, int first, const Chunk& chunk) noexcept {
    wideLanes_ ? weighGroupPassWide<Layout>(group, first, chunk) : weighGroupPass<Layout>(group, first, chunk);
}

void FalbrinMeter::weighRadarShare(const Chunk& chunk) noexcept {
    Group& group = groups_.front();
    for (int p = 0; p < sharePassCount_; ++p) {
        const SharePass& pass = sharePasses_[static_cast<std::size_t>(p)];
        switch (pass.layout) {
        case radarOnly1:
            weighPassOf<SharePassLayout<1, 1>>(group, pass.first, chunk);
            break;
        case radarOnly2:
            weighPassOf<SharePassLayout<2, 2>>(group, pass.first, chunk);
            break;
        case radarOnly3:
            weighPassOf<SharePassLayout<3, 3>>(group, pass.first, chunk);
            break;
        case radarOnly4:
            weighPassOf<SharePassLayout<4, 4>>(group, pass.first, chunk);
            break;
        case fiveWithOneMeter:
            weighPassOf<SharePassLayout<5, 4>>(group, pass.first, chunk);
            break;
        case sixWithTwoMeters:
            weighPassOf<SharePassLayout<6, 4>>(group, pass.first, chunk);
            break;
        case wholePass1:
            weighPassOf<PassLayout<1>>(group, pass.first, chunk);
            break;
        case wholePass2:
            weighPassOf<PassLayout<2>>(group, pass.first, chunk);
            break;
        case wholePass3:
            weighPassOf<PassLayout<3>>(group, pass.first, chunk);
            break;
        default:
            weighPassOf<PassLayout<4>>(group, pass.first, chunk);
            break;
        }
    }
}

void FalbrinMeter::planRadarShare() {
    // Up to two channels: the caller weighs each chunk whole once it is decoded (both filters of
    // each channel in one register) and the second thread feeds the powers to the radar's windows,
    // so the filters' and the windows' chains of dependent steps run on different cores; three or
    // four: the caller runs their meter filters as it decodes, the second thread their radar
    // filters; more: the caller runs four meter filters, the second thread the radar filters with
    // the other meter filters, the first five or six channels in one pass, then whole passes of four.
    const int weighted = weightedCount_;
    const auto add = [this](int first, int layout) {
        sharePasses_[static_cast<std::size_t>(sharePassCount_++)] = {first, layout};
    };
    if (weighted == 0) {
        callerMeters_ = 0;
    } else if (weighted <= 2) {
        callerMeters_ = 0;
        callerWeighs_ = true;
        radarInWeighing_ = false;  // the combination feeds the radar
    } else if (weighted <= passChannels) {
        callerMeters_ = weighted;
        add(0, radarOnly1 + weighted - 1);
    } else {
        callerMeters_ = callerMeterChannels;
        const int first = std::min(weighted, 6);
        add(0, first == 5 ? fiveWithOneMeter : sixWithTwoMeters);
        for (int from = first; from < weighted; from += passChannels) {
            add(from, wholePass1 + std::min(passChannels, weighted - from) - 1);
        }
    }
}

/// The caller's share of the filters with two threads: the meter filters of the first weighted
/// channels (up to four) side by side in one register, in the arithmetic of weighPass's meter lanes,
/// frame by frame as the caller decodes. A spare lane reads the first channel's samples and is never
/// stored. The frame powers are summed from the weighted squares a stretch at a time, outside the
/// filter loop, which then stores one register a frame instead of adding up its lanes.
struct FalbrinMeter::MeterLanes {
    static constexpr std::size_t channels = callerMeterChannels;
    static constexpr int stretch = 64;  // frames whose weighted squares wait to be summed
    std::size_t count;                  // lanes in use
    dsp::KFilter<Quad> filter;
    dsp::KMemory<Quad> memory;
    Quad sum;
    Quad gain;  // the channels' weights, 0 in a spare lane
    std::array<const float*, channels> source;
    std::array<double*, channels> segmentOut;
    double* powerOut;   // the meter's frame powers
    long long segment;  // the segment being filled
    int segmentStop;    // the frame after its last, within the chunk being decoded
    int pendingFrom;    // the frame of pending[0]
    int pendingCount;
    std::array<Quad, stretch> pending;  // weighted squares of the frames not summed yet

    [[nodiscard]] int stopOf(const FalbrinMeter& m) const noexcept {
        return static_cast<int>(m.segmentEnd(segment) - m.framesDispatched_);
    }

    [[gnu::always_inline]] inline void load(FalbrinMeter& m, std::size_t set, long long filling, int at) noexcept {
        filter = dsp::broadcast<Quad>(m.meterWeighting_);
        count = static_cast<std::size_t>(m.callerMeters_);
        const Group& group = m.groups_.front();
        for (std::size_t j = 0; j < channels; ++j) {
            const auto l = static_cast<int>(j);
            if (j >= count) {
                source[j] = source[0];
                segmentOut[j] = nullptr;
                gain[l] = 0;
                memory.shelf1[l] = memory.shelf2[l] = memory.pass1[l] = memory.pass2[l] = sum[l] = 0;
                continue;
            }
            const auto slot = static_cast<std::size_t>(group.slots[j]);
            const ChannelState& state = group.state[j];
            source[j] = m.samples_[set][slot].data();
            segmentOut[j] = m.segmentSums_[set][slot].data();
            gain[l] = m.gain_[slot];
            memory.shelf1[l] = state.meter.shelf1;
            memory.shelf2[l] = state.meter.shelf2;
            memory.pass1[l] = state.meter.pass1;
            memory.pass2[l] = state.meter.pass2;
            sum[l] = state.squares;
        }
        powerOut = m.meterLead_[set].data();
        segment = filling;
        segmentStop = stopOf(m);
        pendingFrom = at;
        pendingCount = 0;
    }

    /// The frame powers of the pending frames over these channels, summed in weighPass's order; three
    /// or four lanes are in use whenever the caller runs meter filters.
    [[gnu::always_inline]] inline void sumPending() noexcept {
        double* out = powerOut + pendingFrom;
        if (count == channels) {
            for (int i = 0; i < pendingCount; ++i) {
                const Quad& w = pending[static_cast<std::size_t>(i)];
                out[i] = ((0.0 + w[0]) + w[1] + w[2]) + w[3];
            }
        } else {
            for (int i = 0; i < pendingCount; ++i) {
                const Quad& w = pending[static_cast<std::size_t>(i)];
                out[i] = (0.0 + w[0]) + w[1] + w[2];
            }
        }
        pendingFrom += pendingCount;
        pendingCount = 0;
    }

    /// Frame `f` of the chunk, already decoded.
    [[gnu::always_inline]] inline void step(FalbrinMeter& m, int f) noexcept {
        const auto at = static_cast<std::size_t>(f);
        const Quad in{static_cast<double>(source[0][at]), static_cast<double>(source[1][at]),
                      static_cast<double>(source[2][at]), static_cast<double>(source[3][at])};
        const Quad v = dsp::kFilterStep(filter, memory, in);
        const Quad squares = v * v;  // (1 v) v in the meter lanes of weighPass: the same value
        sum += squares;
        pending[static_cast<std::size_t>(pendingCount++)] = gain * squares;
        if (pendingCount == stretch) {
            sumPending();
        }
        if (f + 1 == segmentStop) {
            // The chunk's segments are counted from the first one still open when it began, where
            // prepareChunk counts them too.
            const auto b = static_cast<std::size_t>(segment - m.segmentIndex_);
            for (std::size_t j = 0; j < count; ++j) {
                segmentOut[j][b] = sum[static_cast<int>(j)];
            }
            sum = Quad{0, 0, 0, 0};
            ++segment;
            segmentStop = stopOf(m);
        }
    }

    [[gnu::always_inline]] inline void store(FalbrinMeter& m, long long& filling) noexcept {
        sumPending();
        Group& group = m.groups_.front();
        for (std::size_t j = 0; j < count; ++j) {
            ChannelState& state = group.state[j];
            const auto l = static_cast<int>(j);
            state.meter = {memory.shelf1[l], memory.shelf2[l], memory.pass1[l], memory.pass2[l]};
            dsp::flushTinyMemories(state.meter);
            state.squares = sum[l];
        }
        filling = segment;
    }
};

void FalbrinMeter::weighGroup(Group& group, const Chunk& c) noexcept {
    // Passes of four, then what is left (5.1: four and one); at most four channels a pass, so a
    // pass's filter memories stay in registers.
    for (int first = 0; first < group.size; first += passChannels) {
        switch (std::min(passChannels, group.size - first)) {
        case 1:
            weighPassOf<PassLayout<1>>(group, first, c);
            break;
        case 2:
            weighPassOf<PassLayout<2>>(group, first, c);
            break;
        case 3:
            weighPassOf<PassLayout<3>>(group, first, c);
            break;
        default:
            weighPassOf<PassLayout<4>>(group, first, c);
            break;
        }
    }
}

template <int Width, bool IsFloat, bool BigEndian, bool WeighMeter, int Channels>
[[gnu::always_inline]] inline void FalbrinMeter::decodeFrames(const unsigned char* data, int count, int at,
                                                              long long* segment) noexcept {
    // By position within the frame, so each frame is read front to back.
    const auto channels = static_cast<std::size_t>(Channels > 0 ? Channels : channelCount());
    const std::size_t frameBytes = channels * Width;
    const auto set = static_cast<std::size_t>(nextSet_);
    std::array<float*, maxSlots> out;
    for (std::size_t k = 0; k < channels; ++k) {
        out[static_cast<std::size_t>(source_[k])] = samples_[set][k].data() + at;
    }
    // With two threads the caller runs the meter filters of the first weighted channels as it
    // decodes, in the arithmetic of weighPass's meter lanes, where they fill the time the decoding
    // spends waiting on its stores.
    MeterLanes lanes;
    if constexpr (WeighMeter) {
        lanes.load(*this, set, *segment, at);
    }
    // Every frame but the last has bytes after each of its samples (decodeSampleNotLast).
    int f = 0;
    for (; f + 1 < count; ++f, data += frameBytes) {
#pragma GCC unroll 8
        for (std::size_t j = 0; j < channels; ++j) {
            out[j][f] = ml::decodeSampleNotLast<Width, IsFloat, BigEndian>(data + j * Width);
        }
        if constexpr (WeighMeter) {
            lanes.step(*this, at + f);
        }
    }
    for (; f < count; ++f, data += frameBytes) {
#pragma GCC unroll 8
        for (std::size_t j = 0; j < channels; ++j) {
            out[j][f] = ml::decodeSample<Width, IsFloat, BigEndian>(data + j * Width);
        }
        if constexpr (WeighMeter) {
            lanes.step(*this, at + f);
        }
    }
    if constexpr (WeighMeter) {
        lanes.store(*this, *segment);
    }
}

#if defined(__x86_64__)
template <int Width, bool IsFloat, bool BigEndian, bool WeighMeter, int Channels>
__attribute__((target("avx2"))) void FalbrinMeter::decodeFramesWide(const unsigned char* data, int count, int at,
                                                                    long long* segment) noexcept {
    decodeFrames<Width, IsFloat, BigEndian, WeighMeter, Channels>(data, count, at, segment);
}
#else
template <int Width, bool IsFloat, bool BigEndian, bool WeighMeter, int Channels>
void FalbrinMeter::decodeFramesWide(const unsigned char* data, int count, int at, long long* segment) noexcept {
    decodeFrames<Width, IsFloat, BigEndian, WeighMeter, Channels>(data, count, at, segment);
}
#endif

template <class F>
void FalbrinMeter::withChannels(F&& f) const noexcept {
    // Stereo, 5.1 and 7.1 decode in loops unrolled over their frames; other layouts count at run time.
    switch (channelCount()) {
    case 2:
        f(std::integral_constant<int, 2>());
        break;
    case 6:
        f(std::integral_constant<int, 6>());
        break;
    case 8:
        f(std::integral_constant<int, 8>());
        break;
    default:
        f(std::integral_constant<int, 0>());
        break;
    }
}

void FalbrinMeter::decodeInto(const unsigned char* data, int count, int at, ml::SampleFormat format) noexcept {
    withChannels([&](auto channels) {
        ml::withSampleFormat(format, [&]<int Width, bool IsFloat, bool BigEndian>() {
            decodeFrames<Width, IsFloat, BigEndian, false, decltype(channels)::value>(data, count, at, nullptr);
        });
    });
}

void FalbrinMeter::decodeWeighingInto(const unsigned char* data, int count, int at, ml::SampleFormat format,
                                      long long& segment) noexcept {
    if (callerMeters_ == 0) {
        decodeInto(data, count, at, format);  // the second thread runs every filter
        return;
    }
    withChannels([&](auto channels) {
        ml::withSampleFormat(format, [&]<int Width, bool IsFloat, bool BigEndian>() {
            constexpr int n = decltype(channels)::value;
            if (wideLanes_) {
                decodeFramesWide<Width, IsFloat, BigEndian, true, n>(data, count, at, &segment);
            } else {
                decodeFrames<Width, IsFloat, BigEndian, true, n>(data, count, at, &segment);
            }
        });
    });
}

template <int Width, bool IsFloat, bool BigEndian>
void FalbrinMeter::decodePosition(const unsigned char* staged, int count, int position) noexcept {
    const std::size_t frameBytes = static_cast<std::size_t>(channelCount()) * Width;
    std::size_t slot = 0;
    while (source_[slot] != position) {
        ++slot;
    }
    float* out = samples_[static_cast<std::size_t>(nextSet_)][slot].data();
    const unsigned char* data = staged + static_cast<std::size_t>(position) * Width;
    int f = 0;
    for (; f + 1 < count; ++f, data += frameBytes) {
        out[f] = ml::decodeSampleNotLast<Width, IsFloat, BigEndian>(data);
    }
    for (; f < count; ++f, data += frameBytes) {
        out[f] = ml::decodeSample<Width, IsFloat, BigEndian>(data);
    }
}

void FalbrinMeter::decodePositionInto(const unsigned char* staged, int count, int position,
                                      ml::SampleFormat format) noexcept {
    ml::withSampleFormat(format, [&]<int Width, bool IsFloat, bool BigEndian>() {
        decodePosition<Width, IsFloat, BigEndian>(staged, count, position);
    });
}
