// SPDX-License-Identifier: MIT
#include "FileMeter.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <new>
#include <optional>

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

FalbrinRadar::FalbrinRadar(double sampleRate, long long frames, const int* channelMap)
    : sampleRate_(sampleRate),
      duration_(static_cast<double>(frames) / sampleRate),
      totalFrames_(frames),
      momentary_(quietNaN),
      shortTerm_(quietNaN) {
    inputMap_.resolve(slotCount, ml::InputMap::layoutFivePointOne, 0, 0, {-1, -1});
    for (std::size_t k = 0; k < slotCount; ++k) {
        inputMap_.source[k] = channelMap[k];
    }
    weighting_ = ml::KWeighting::forRate(sampleRate);
#if defined(TOVRA_WIDE_LANES_AVAILABLE)
    wideLanes_ = __builtin_cpu_supports("avx2") != 0;
#endif
    windows_.prepare(sampleRate);

    for (int k = 0; k < inputMap_.slotCount && k < slotCount; ++k) {
        const auto slot = static_cast<std::size_t>(k);
        if (inputMap_.weight[slot] == 0.0) {
            continue;  // the LFE: its filters never move
        }
        const auto active = static_cast<std::size_t>(activeCount_++);
        activeSlot_[active] = k;
        activeOffset_[active] = static_cast<std::size_t>(inputMap_.source[slot]);
        activeWeight_[active] = inputMap_.weight[slot];
    }
}

template <int Width, bool IsFloat, bool BigEndian>
void FalbrinRadar::runFrames(const unsigned char* frames, long long count) noexcept {
    // The 5.1 map has five weighted slots: unrolled, with every filter memory in a register.
    constexpr std::size_t active = 5;
    constexpr std::size_t frameBytes = slotCount * Width;
    const dsp::KCoefficients k = weighting_;
    std::array<std::size_t, active> offset;
    for (std::size_t j = 0; j < active; ++j) {
        offset[j] = activeOffset_[j] * Width;
    }
    auto m = windows_.momentary.hot();
    auto s = windows_.shortTerm.hot();
    dsp::KMemory<double> last = filters_[static_cast<std::size_t>(activeSlot_[4])];
    const double lastWeight = activeWeight_[4];
#if defined(TOVRA_VECTOR_LANES)
    // Slots 0 and 1 in pair A, 2 and 3 in pair B, each filter memory in a register.
    const auto lanes = [this](std::size_t first) {
        const auto& one = filters_[static_cast<std::size_t>(activeSlot_[first])];
        const auto& two = filters_[static_cast<std::size_t>(activeSlot_[first + 1])];
        return dsp::KMemory<Lanes>{Lanes{one.shelf1, two.shelf1}, Lanes{one.shelf2, two.shelf2},
                                   Lanes{one.pass1, two.pass1}, Lanes{one.pass2, two.pass2}};
    };
    dsp::KMemory<Lanes> a = lanes(0);
    dsp::KMemory<Lanes> b = lanes(2);
    const Lanes aWeight{activeWeight_[0], activeWeight_[1]};
    const Lanes bWeight{activeWeight_[2], activeWeight_[3]};
    for (long long f = 0; f < count; ++f, frames += frameBytes) {
        const Lanes va = dsp::kFilterStep(k, a,
                                          Lanes{ml::decodeSample<Width, IsFloat, BigEndian>(frames + offset[0]),
                                                ml::decodeSample<Width, IsFloat, BigEndian>(frames + offset[1])});
        const Lanes vb = dsp::kFilterStep(k, b,
                                          Lanes{ml::decodeSample<Width, IsFloat, BigEndian>(frames + offset[2]),
                                                ml::decodeSample<Width, IsFloat, BigEndian>(frames + offset[3])});
        const Lanes ea = aWeight * va * va;
        const Lanes eb = bWeight * vb * vb;
        const double v4 = dsp::kFilterStep(
            k, last, static_cast<double>(ml::decodeSample<Width, IsFloat, BigEndian>(frames + offset[4])));
        double power = 0;
        power += ea[0];
        power += ea[1];
        power += eb[0];
        power += eb[1];
        power += lastWeight * v4 * v4;
        ml::addPower(m, power);
        ml::addPower(s, power);
    }
    const auto storeLanes = [this](std::size_t first, const dsp::KMemory<Lanes>& value) {
        for (std::size_t l = 0; l < 2; ++l) {
            filters_[static_cast<std::size_t>(activeSlot_[first + l])] = {value.shelf1[l], value.shelf2[l],
                                                                          value.pass1[l], value.pass2[l]};
        }
    };
    storeLanes(0, a);
    storeLanes(2, b);
#else
    std::array<dsp::KMemory<double>, 4> memory;
    std::array<double, 4> weight;
    for (std::size_t j = 0; j < 4; ++j) {
        memory[j] = filters_[static_cast<std::size_t>(activeSlot_[j])];
        weight[j] = activeWeight_[j];
    }
    for (long long f = 0; f < count; ++f, frames += frameBytes) {
        double power = 0;
        for (std::size_t j = 0; j < 4; ++j) {
            const double v = dsp::kFilterStep(
                k, memory[j], static_cast<double>(ml::decodeSample<Width, IsFloat, BigEndian>(frames + offset[j])));
            power += weight[j] * v * v;
        }
        const double v4 = dsp::kFilterStep(
            k, last, static_cast<double>(ml::decodeSample<Width, IsFloat, BigEndian>(frames + offset[4])));
        power += lastWeight * v4 * v4;
        ml::addPower(m, power);
        ml::addPower(s, power);
    }
    for (std::size_t j = 0; j < 4; ++j) {
        filters_[static_cast<std::size_t>(activeSlot_[j])] = memory[j];
    }
#endif
    filters_[static_cast<std::size_t>(activeSlot_[4])] = last;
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

// Slots 0 to 3 in one register of four lanes. Compiled for AVX2 without FMA, so each lane still does
// exactly the scalar arithmetic; chosen at run time only on processors that have it.
template <int Width, bool IsFloat, bool BigEndian>
__attribute__((target("avx2"))) void FalbrinRadar::runFramesWide(const unsigned char* frames,
                                                                 long long count) noexcept {
    constexpr std::size_t frameBytes = slotCount * Width;
    const dsp::KCoefficients k = weighting_;
    std::array<std::size_t, 5> offset;
    for (std::size_t j = 0; j < 5; ++j) {
        offset[j] = activeOffset_[j] * Width;
    }
    auto m = windows_.momentary.hot();
    auto s = windows_.shortTerm.hot();
    dsp::KMemory<double> last = filters_[static_cast<std::size_t>(activeSlot_[4])];
    const double lastWeight = activeWeight_[4];
    dsp::KMemory<WideLanes> memory;
    WideLanes weight;
    for (std::size_t j = 0; j < 4; ++j) {
        const auto& filter = filters_[static_cast<std::size_t>(activeSlot_[j])];
        memory.shelf1[j] = filter.shelf1;
        memory.shelf2[j] = filter.shelf2;
        memory.pass1[j] = filter.pass1;
        memory.pass2[j] = filter.pass2;
        weight[j] = activeWeight_[j];
    }
    for (long long f = 0; f < count; ++f, frames += frameBytes) {
        const WideLanes x{ml::decodeSample<Width, IsFloat, BigEndian>(frames + offset[0]),
                          ml::decodeSample<Width, IsFloat, BigEndian>(frames + offset[1]),
                          ml::decodeSample<Width, IsFloat, BigEndian>(frames + offset[2]),
                          ml::decodeSample<Width, IsFloat, BigEndian>(frames + offset[3])};
        WideLanes v;
        kFilterStepWide(k, memory, x, v);
        const WideLanes e = weight * v * v;
        const double v4 = dsp::kFilterStep(
            k, last, static_cast<double>(ml::decodeSample<Width, IsFloat, BigEndian>(frames + offset[4])));
        double power = 0;
        power += e[0];
        power += e[1];
        power += e[2];
        power += e[3];
        power += lastWeight * v4 * v4;
        ml::addPower(m, power);
        ml::addPower(s, power);
    }
    for (std::size_t j = 0; j < 4; ++j) {
        filters_[static_cast<std::size_t>(activeSlot_[j])] = {memory.shelf1[j], memory.shelf2[j], memory.pass1[j],
                                                              memory.pass2[j]};
    }
    filters_[static_cast<std::size_t>(activeSlot_[4])] = last;
    windows_.momentary.store(m);
    windows_.shortTerm.store(s);
}
#else
template <int Width, bool IsFloat, bool BigEndian>
void FalbrinRadar::runFramesWide(const unsigned char* frames, long long count) noexcept {
    runFrames<Width, IsFloat, BigEndian>(frames, count);
}
#endif

template <int Width, bool IsFloat, bool BigEndian>
void FalbrinRadar::runFramesGeneric(const unsigned char* frames, long long count) noexcept {
    constexpr std::size_t frameBytes = slotCount * Width;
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

template <int Width, bool IsFloat, bool BigEndian>
void FalbrinRadar::process(const unsigned char* frames, int count) noexcept {
    constexpr std::size_t frameBytes = slotCount * Width;
    long long left = count;
    while (left > 0) {
        // Ticks are counted over the whole stream, so a run never crosses a tick boundary.
        const long long run = std::min(left, tickFrames - framesPushed_ % tickFrames);
        if (activeCount_ == 5 && wideLanes_) {
            runFramesWide<Width, IsFloat, BigEndian>(frames, run);
        } else if (activeCount_ == 5) {
            runFrames<Width, IsFloat, BigEndian>(frames, run);
        } else {
            runFramesGeneric<Width, IsFloat, BigEndian>(frames, run);
        }
        for (auto& filter : filters_) {
            dsp::flushTinyMemories(filter);
        }
        frames += static_cast<std::size_t>(run) * frameBytes;
        left -= run;
        framesPushed_ += run;
        if (framesPushed_ % tickFrames == 0) {
            finishTick();
        }
    }
}

void FalbrinRadar::pushPowers(const double* power, long long count) noexcept {
    pushPowersFrom(
        count, [&power]() __attribute__((always_inline)) { return *power++; });
}

void FalbrinRadar::finishTick() noexcept {
    windows_.tick();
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

bool FalbrinRadar::acceptsStream(double sampleRate, long long frames, const int* channelMap) noexcept {
    if (channelMap == nullptr || frames < 1) {
        return false;
    }
    if (!std::isfinite(sampleRate) || sampleRate < 8000 || sampleRate > 384000) {
        return false;
    }
    unsigned seen = 0;
    for (int k = 0; k < slotCount; ++k) {
        const auto entry = static_cast<unsigned>(channelMap[k]);
        if (entry > 5) {
            return false;
        }
        seen |= 1u << entry;
    }
    return seen == 0x3Fu;
}

extern "C" {

FalbrinRadar* FalbrinRadarCreate(double sampleRate, long long frames, const int* channelMap) {
    if (!FalbrinRadar::acceptsStream(sampleRate, frames, channelMap)) {
        return nullptr;
    }
    try {
        return std::make_unique<FalbrinRadar>(sampleRate, frames, channelMap).release();
    } catch (...) {
        return nullptr;
    }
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
