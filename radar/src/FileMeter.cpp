// SPDX-License-Identifier: MIT
#include "FileMeter.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <type_traits>
#include <utility>

#include "SampleDecode.hpp"

namespace ml = morvel::loudness;
namespace dsp = morvel::dsp;

#if defined(__GNUC__) || defined(__clang__)
#define TOVRA_VECTOR_LANES 1
#if defined(__x86_64__)
#define TOVRA_WIDE_LANES_AVAILABLE 1
#endif
// Two slots side by side; every lane does exactly the scalar arithmetic, so results are the same.
typedef double Lanes __attribute__((vector_size(16)));
#endif

namespace {

constexpr float quietNaN = std::numeric_limits<float>::quiet_NaN();

/// 10^(L/10) of a short-term loudness, in single precision as the columns have always averaged it.
double columnPower(float loudness) noexcept {
    const float exponent = std::min(loudness, 100.0f) * 0.1f;
#if defined(__GLIBC__)
    return static_cast<double>(::exp10f(exponent));
#else
    return static_cast<double>(std::pow(10.0f, exponent));
#endif
}

/// Loudness of a window's composite power; -100 when it holds no signal.
float windowLoudness(double composite) noexcept {
    if (composite > 0 && std::isfinite(composite)) {
        return static_cast<float>(10 * std::log10(composite) - 0.691);
    }
    return -100.0f;
}

}  // namespace

FalbrinRadar::FalbrinRadar(double sampleRate, long long frames, const ml::InputMap& map)
    : sampleRate_(sampleRate),
      duration_(static_cast<double>(frames) / sampleRate),
      totalFrames_(frames),
      inputMap_(map),
      momentary_(quietNaN),
      shortTerm_(quietNaN) {
    weighting_ = ml::KWeighting::forRate(sampleRate);
#if defined(TOVRA_WIDE_LANES_AVAILABLE)
    wideLanes_ = __builtin_cpu_supports("avx2") != 0;
#endif
    windows_.prepare(sampleRate);

    for (int k = 0; k < inputMap_.slotCount; ++k) {
        const auto slot = static_cast<std::size_t>(k);
        if (inputMap_.weight[slot] == 0.0) {
            continue;  // an LFE: its filters never move
        }
        const auto active = static_cast<std::size_t>(activeCount_++);
        activeSlot_[active] = k;
        activeOffset_[active] = static_cast<std::size_t>(inputMap_.source[slot]);
        activeWeight_[active] = inputMap_.weight[slot];
    }
}

template <int Width, bool IsFloat, bool BigEndian, int Pairs, bool Tail>
void FalbrinRadar::runFrames(const unsigned char* frames, long long count) noexcept {
    // Every filter memory in a register; the powers summed in slot order, pairs first, then the tail.
    constexpr std::size_t active = 2 * Pairs + (Tail ? 1 : 0);
    const std::size_t frameBytes = static_cast<std::size_t>(channelCount()) * Width;
    const dsp::KCoefficients k = weighting_;
    std::array<std::size_t, active> offset;
    for (std::size_t j = 0; j < active; ++j) {
        offset[j] = activeOffset_[j] * Width;
    }
    auto m = windows_.momentary.hot();
    auto s = windows_.shortTerm.hot();
    constexpr std::size_t tail = 2 * Pairs;
    dsp::KMemory<double> last{};
    double lastWeight = 0;
    if constexpr (Tail) {
        last = filters_[static_cast<std::size_t>(activeSlot_[tail])];
        lastWeight = activeWeight_[tail];
    }
#if defined(TOVRA_VECTOR_LANES)
    const auto lanes = [this](std::size_t first) {
        const auto& one = filters_[static_cast<std::size_t>(activeSlot_[first])];
        const auto& two = filters_[static_cast<std::size_t>(activeSlot_[first + 1])];
        return dsp::KMemory<Lanes>{Lanes{one.shelf1, two.shelf1}, Lanes{one.shelf2, two.shelf2},
                                   Lanes{one.pass1, two.pass1}, Lanes{one.pass2, two.pass2}};
    };
    std::array<dsp::KMemory<Lanes>, Pairs> pair;
    std::array<Lanes, Pairs> pairWeight;
    for (std::size_t p = 0; p < Pairs; ++p) {
        pair[p] = lanes(2 * p);
        pairWeight[p] = Lanes{activeWeight_[2 * p], activeWeight_[2 * p + 1]};
    }
    for (long long f = 0; f < count; ++f, frames += frameBytes) {
        std::array<Lanes, Pairs> e;
#pragma GCC unroll 4
        for (std::size_t p = 0; p < Pairs; ++p) {
            const Lanes v =
                dsp::kFilterStep(k, pair[p],
                                 Lanes{ml::decodeSample<Width, IsFloat, BigEndian>(frames + offset[2 * p]),
                                       ml::decodeSample<Width, IsFloat, BigEndian>(frames + offset[2 * p + 1])});
            e[p] = pairWeight[p] * v * v;
        }
        double power = 0;
#pragma GCC unroll 4
        for (std::size_t p = 0; p < Pairs; ++p) {
            power += e[p][0];
            power += e[p][1];
        }
        if constexpr (Tail) {
            const double v = dsp::kFilterStep(
                k, last, static_cast<double>(ml::decodeSample<Width, IsFloat, BigEndian>(frames + offset[tail])));
            power += lastWeight * v * v;
        }
        ml::addPower(m, power);
        ml::addPower(s, power);
    }
    for (std::size_t p = 0; p < Pairs; ++p) {
        for (std::size_t l = 0; l < 2; ++l) {
            filters_[static_cast<std::size_t>(activeSlot_[2 * p + l])] = {pair[p].shelf1[l], pair[p].shelf2[l],
                                                                          pair[p].pass1[l], pair[p].pass2[l]};
        }
    }
#else
    std::array<dsp::KMemory<double>, tail> memory;
    std::array<double, tail> weight;
    for (std::size_t j = 0; j < tail; ++j) {
        memory[j] = filters_[static_cast<std::size_t>(activeSlot_[j])];
        weight[j] = activeWeight_[j];
    }
    for (long long f = 0; f < count; ++f, frames += frameBytes) {
        double power = 0;
        for (std::size_t j = 0; j < tail; ++j) {
            const double v = dsp::kFilterStep(
                k, memory[j], static_cast<double>(ml::decodeSample<Width, IsFloat, BigEndian>(frames + offset[j])));
            power += weight[j] * v * v;
        }
        if constexpr (Tail) {
            const double v = dsp::kFilterStep(
                k, last, static_cast<double>(ml::decodeSample<Width, IsFloat, BigEndian>(frames + offset[tail])));
            power += lastWeight * v * v;
        }
        ml::addPower(m, power);
        ml::addPower(s, power);
    }
    for (std::size_t j = 0; j < tail; ++j) {
        filters_[static_cast<std::size_t>(activeSlot_[j])] = memory[j];
    }
#endif
    if constexpr (Tail) {
        filters_[static_cast<std::size_t>(activeSlot_[tail])] = last;
    }
    windows_.momentary.store(m);
    windows_.shortTerm.store(s);
}

#if defined(TOVRA_VECTOR_LANES) && defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define TOVRA_WIDE_LANES 1
typedef double WideLanes __attribute__((vector_size(32)));

namespace {
// Hands the four lanes to the shared filter step from outside the AVX2 function: clang 14 refuses a
// vector passed by value from a function compiled for AVX to one that is not, although the step is
// always inlined and no call crosses an ABI.
[[gnu::always_inline]] inline void kFilterStepWide(const dsp::KCoefficients& k, dsp::KMemory<WideLanes>& memory,
                                                   const WideLanes& x, WideLanes& v) noexcept {
    v = dsp::kFilterStep(k, memory, x);
}
}  // namespace

// The weighted slots four to a register. Compiled for AVX2 without FMA, so each lane still does
// exactly the scalar arithmetic; chosen at run time only on processors that have it. A spare lane
// of the last register reads the frame's first sample with weight 0: its power is +0, which leaves
// the sum of non-negative powers as it is, so the sum is that of the weighted slots alone.
template <int Width, bool IsFloat, bool BigEndian, int Quads, bool Tail>
__attribute__((target("avx2"))) void FalbrinRadar::runFramesWide(const unsigned char* frames,
                                                                 long long count) noexcept {
    constexpr std::size_t lanes = 4 * Quads;
    const std::size_t frameBytes = static_cast<std::size_t>(channelCount()) * Width;
    const auto inLanes = static_cast<std::size_t>(activeCount_ - (Tail ? 1 : 0));
    const dsp::KCoefficients k = weighting_;
    std::array<std::size_t, lanes + 1> offset{};
    for (std::size_t j = 0; j < static_cast<std::size_t>(activeCount_); ++j) {
        offset[j] = activeOffset_[j] * Width;
    }
    auto m = windows_.momentary.hot();
    auto s = windows_.shortTerm.hot();
    dsp::KMemory<double> last{};
    double lastWeight = 0;
    if constexpr (Tail) {
        last = filters_[static_cast<std::size_t>(activeSlot_[inLanes])];
        lastWeight = activeWeight_[inLanes];
    }
    std::array<dsp::KMemory<WideLanes>, Quads> memory{};
    std::array<WideLanes, Quads> weight{};
    for (std::size_t j = 0; j < inLanes; ++j) {
        const auto& filter = filters_[static_cast<std::size_t>(activeSlot_[j])];
        auto& lane = memory[j / 4];
        const auto l = static_cast<int>(j % 4);
        lane.shelf1[l] = filter.shelf1;
        lane.shelf2[l] = filter.shelf2;
        lane.pass1[l] = filter.pass1;
        lane.pass2[l] = filter.pass2;
        weight[j / 4][l] = activeWeight_[j];
    }
    for (long long f = 0; f < count; ++f, frames += frameBytes) {
        std::array<WideLanes, Quads> e;
#pragma GCC unroll 6
        for (std::size_t q = 0; q < Quads; ++q) {
            const WideLanes x{ml::decodeSample<Width, IsFloat, BigEndian>(frames + offset[4 * q]),
                              ml::decodeSample<Width, IsFloat, BigEndian>(frames + offset[4 * q + 1]),
                              ml::decodeSample<Width, IsFloat, BigEndian>(frames + offset[4 * q + 2]),
                              ml::decodeSample<Width, IsFloat, BigEndian>(frames + offset[4 * q + 3])};
            WideLanes v;
            kFilterStepWide(k, memory[q], x, v);
            e[q] = weight[q] * v * v;
        }
        double power = 0;
#pragma GCC unroll 6
        for (std::size_t q = 0; q < Quads; ++q) {
            power += e[q][0];
            power += e[q][1];
            power += e[q][2];
            power += e[q][3];
        }
        if constexpr (Tail) {
            const double v = dsp::kFilterStep(
                k, last, static_cast<double>(ml::decodeSample<Width, IsFloat, BigEndian>(frames + offset[inLanes])));
            power += lastWeight * v * v;
        }
        ml::addPower(m, power);
        ml::addPower(s, power);
    }
    for (std::size_t j = 0; j < inLanes; ++j) {
        const auto& lane = memory[j / 4];
        const auto l = static_cast<int>(j % 4);
        filters_[static_cast<std::size_t>(activeSlot_[j])] = {lane.shelf1[l], lane.shelf2[l], lane.pass1[l],
                                                              lane.pass2[l]};
    }
    if constexpr (Tail) {
        filters_[static_cast<std::size_t>(activeSlot_[inLanes])] = last;
    }
    windows_.momentary.store(m);
    windows_.shortTerm.store(s);
}
#else
template <int Width, bool IsFloat, bool BigEndian, int Quads, bool Tail>
void FalbrinRadar::runFramesWide(const unsigned char* frames, long long count) noexcept {
    runFramesGeneric<Width, IsFloat, BigEndian>(frames, count);
}
#endif

template <int Width, bool IsFloat, bool BigEndian>
void FalbrinRadar::runFramesGeneric(const unsigned char* frames, long long count) noexcept {
    const std::size_t frameBytes = static_cast<std::size_t>(channelCount()) * Width;
    const auto active = static_cast<std::size_t>(activeCount_);
    for (long long f = 0; f < count; ++f, frames += frameBytes) {
        double power = 0;
        for (std::size_t j = 0; j < active; ++j) {
            const double x = ml::decodeSample<Width, IsFloat, BigEndian>(frames + activeOffset_[j] * Width);
            const double v = dsp::kFilterStep(weighting_, filters_[static_cast<std::size_t>(activeSlot_[j])], x);
            power += activeWeight_[j] * v * v;
        }
        windows_.momentary.add(power);
        windows_.shortTerm.add(power);
    }
}

namespace {

/// Calls `f(std::integral_constant<int, I>())` for the I of `value` in the sequence.
template <class F, int... I>
void withCount(int value, F&& f, std::integer_sequence<int, I...>) {
    (void)((value == I ? (f(std::integral_constant<int, I>()), true) : false) || ...);
}

}  // namespace

template <int Width, bool IsFloat, bool BigEndian>
void FalbrinRadar::runActive(const unsigned char* frames, long long count) noexcept {
    const int n = activeCount_;
    if (wideLanes_) {
        // Four to a register, a single one left over on its own (5.1: four and one).
        const bool tail = n % 4 == 1;
        const int quads = tail ? n / 4 : (n + 3) / 4;
        withCount(
            quads,
            [&](auto q) {
                if (tail) {
                    runFramesWide<Width, IsFloat, BigEndian, decltype(q)::value, true>(frames, count);
                } else {
                    runFramesWide<Width, IsFloat, BigEndian, decltype(q)::value, false>(frames, count);
                }
            },
            std::make_integer_sequence<int, maxSlots / 4 + 1>());
    } else if (n <= 2 * maxNarrowPairs + 1) {
        withCount(
            n / 2,
            [&](auto p) {
                if (n % 2 == 1) {
                    runFrames<Width, IsFloat, BigEndian, decltype(p)::value, true>(frames, count);
                } else {
                    runFrames<Width, IsFloat, BigEndian, decltype(p)::value, false>(frames, count);
                }
            },
            std::make_integer_sequence<int, maxNarrowPairs + 1>());
    } else {
        runFramesGeneric<Width, IsFloat, BigEndian>(frames, count);
    }
}

template <int Width, bool IsFloat, bool BigEndian>
void FalbrinRadar::process(const unsigned char* frames, int count) noexcept {
    const std::size_t frameBytes = static_cast<std::size_t>(channelCount()) * Width;
    long long left = count;
    while (left > 0) {
        // Ticks are counted over the whole stream, so a run never crosses a tick boundary.
        const long long run = std::min(left, tickFrames - framesPushed_ % tickFrames);
        runActive<Width, IsFloat, BigEndian>(frames, run);
        noteInput(run, silentTail<Width, IsFloat, BigEndian>(frames, run));
        for (std::size_t slot = 0; slot < static_cast<std::size_t>(channelCount()); ++slot) {
            dsp::flushTinyMemories(filters_[slot]);
        }
        frames += static_cast<std::size_t>(run) * frameBytes;
        left -= run;
        framesPushed_ += run;
        if (framesPushed_ % tickFrames == 0) {
            finishTick();
        }
    }
}

template <int Width, bool IsFloat, bool BigEndian>
long long FalbrinRadar::silentTail(const unsigned char* frames, long long count) const noexcept {
    // Backwards from the last frame: signal mostly ends a run, so this mostly reads one frame.
    const std::size_t frameBytes = static_cast<std::size_t>(channelCount()) * Width;
    for (long long f = count - 1; f >= 0; --f) {
        const unsigned char* frame = frames + static_cast<std::size_t>(f) * frameBytes;
        for (std::size_t j = 0; j < static_cast<std::size_t>(activeCount_); ++j) {
            if (ml::decodeSample<Width, IsFloat, BigEndian>(frame + activeOffset_[j] * Width) != 0.0f) {
                return count - 1 - f;
            }
        }
    }
    return count;
}

void FalbrinRadar::pushPowers(const double* power, long long count, const DecodedSlots& input) noexcept {
    pushPowersFrom(
        count, [&power]() __attribute__((always_inline)) { return *power++; }, input);
}

void FalbrinRadar::finishTick() noexcept {
    // The windows learn how long the input has been digital silence: the filters' ringing after it
    // would otherwise keep them from reading silence for about half a second more.
    windows_.tick(static_cast<std::uint64_t>(framesPushed_ - signalEnd_));
    if (windows_.momentary.isFull()) {
        momentary_ = windowLoudness(windows_.momentary.composite());
        if (momentary_ > -70.0f) {
            momentaryHistogram_.add(momentary_);
        }
    }
    if (windows_.shortTerm.isFull()) {
        shortTerm_ = windowLoudness(windows_.shortTerm.composite());
        if (shortTerm_ > -70.0f) {
            shortTermHistogram_.add(shortTerm_);
        }
    }

    // Columns move at most once per tenth of a second of stream time.
    const auto k = static_cast<long long>(static_cast<double>(framesPushed_) / sampleRate_ * 10 + 1e-7);
    if (k <= lastDecisecond_) {
        return;
    }
    lastDecisecond_ = k;
    const double t = std::min(duration_, static_cast<double>(k) * 0.1);
    if (coveredTime_ >= t) {
        return;
    }
    const double start = coveredTime_;
    coveredTime_ = t;
    // Before the short-term window first fills, the stretch is left out for good.
    if (!std::isfinite(shortTerm_)) {
        return;
    }
    spread(start, t, shortTerm_);
}

void FalbrinRadar::spread(double start, double end, float loudness) noexcept {
    const double energy = loudness <= -100.0f ? 0.0 : columnPower(loudness);
    const double a = start / duration_ * columnCount;
    const double b = end / duration_ * columnCount;
    const double c0 = std::floor(a);
    if (c0 > columnCount - 1) {
        return;
    }
    double c = std::max(c0, 0.0);
    if (b <= c) {
        return;
    }
    do {
        const double overlap = std::min(c + 1, b) - std::max(c, a);
        const auto index = static_cast<std::size_t>(c);
        columnEnergy_[index] += energy * overlap;
        columnWeight_[index] += overlap;
        if (index == columnCount - 1) {
            break;
        }
        c += 1;
    } while (b > c);
}

void FalbrinRadar::finish(float* columns, FalbrinRadarResult& out) noexcept {
    if (coveredTime_ < duration_) {
        const double start = coveredTime_;
        coveredTime_ = duration_;
        if (std::isfinite(shortTerm_)) {
            spread(start, duration_, shortTerm_);
        }
    }
    for (std::size_t c = 0; c < columnCount; ++c) {
        const double weight = columnWeight_[c];
        const double energy = columnEnergy_[c];
        if (weight == 0.0) {
            columns[c] = quietNaN;
        } else if (energy > 0) {
            columns[c] = static_cast<float>(10 * std::log10(energy / weight));
        } else {
            columns[c] = -100.0f;
        }
    }
    out.integrated = momentaryHistogram_.integrated();
    out.range = shortTermHistogram_.total() >= 2 ? shortTermHistogram_.range(true) : quietNaN;
    out.momentary = momentary_;
}

void FalbrinRadar::push(const void* data, int count, ml::SampleFormat format) noexcept {
    const auto* bytes = static_cast<const unsigned char*>(data);
    ml::withSampleFormat(
        format, [&]<int Width, bool IsFloat, bool BigEndian>() { process<Width, IsFloat, BigEndian>(bytes, count); });
}

bool FalbrinRadar::acceptsStream(double sampleRate, long long frames) noexcept {
    return frames >= 1 && std::isfinite(sampleRate) && sampleRate >= 8000 && sampleRate <= 384000;
}

extern "C" {

FalbrinRadar* FalbrinRadarCreateLayout(double sampleRate, long long frames, int channelCount, const int* channelMap,
                                       const int* roles) {
    const std::optional<ml::InputMap> map = ml::InputMap::of(channelCount, channelMap, roles);
    if (!map || !FalbrinRadar::acceptsStream(sampleRate, frames)) {
        return nullptr;
    }
    try {
        return std::make_unique<FalbrinRadar>(sampleRate, frames, *map).release();
    } catch (...) {
        return nullptr;
    }
}

FalbrinRadar* FalbrinRadarCreate(double sampleRate, long long frames, const int* channelMap) {
    return FalbrinRadarCreateLayout(sampleRate, frames, 6, channelMap, ml::InputMap::fivePointOneRoles.data());
}

bool FalbrinRadarPush(FalbrinRadar* radar, const void* data, int frameCount, int bytesPerSample, bool isFloat,
                      bool bigEndian) {
    if (radar == nullptr || data == nullptr || frameCount <= 0 || radar->fedByMeter()) {
        return false;
    }
    if (frameCount > radar->remaining()) {
        return false;
    }
    const std::optional<ml::SampleFormat> format = ml::sampleFormatOf(bytesPerSample, isFloat, bigEndian);
    if (!format) {
        return false;
    }
    radar->push(data, frameCount, *format);
    return true;
}

bool FalbrinRadarFinish(FalbrinRadar* radar, float* columns, FalbrinRadarResult* out) {
    if (radar == nullptr || columns == nullptr || out == nullptr || radar->fedByMeter()) {
        return false;
    }
    if (radar->remaining() != 0) {
        return false;
    }
    radar->finish(columns, *out);
    return true;
}

void FalbrinRadarDestroy(FalbrinRadar* radar) {
    if (radar != nullptr && radar->fedByMeter()) {
        radar->requestDestruction();  // its meter's threads may still be feeding it
        return;
    }
    std::unique_ptr<FalbrinRadar> owned(radar);
}

}  // extern "C"
