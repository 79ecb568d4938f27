// SPDX-License-Identifier: MIT
#include "TruePeak.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace morvel::standards {

namespace {

/// The modified Bessel function of the first kind, order 0, by its power series.
double besselI0(double x) noexcept {
    double sum = 1;
    double term = 1;
    for (int k = 1; k < 200 && term > 1e-17 * sum; ++k) {
        const double half = x / (2 * k);
        term *= half * half;
        sum += term;
    }
    return sum;
}

double sinc(double t) noexcept { return t == 0 ? 1.0 : std::sin(std::numbers::pi * t) / (std::numbers::pi * t); }

// Points interpolated together when a stretch cannot be skipped, and the stretch the skip test
// looks at. Longer stretches share each test's fixed cost among more points, shorter ones pass the
// coarse test more often: on noise, steady or rising, 64 is some 10% faster than 32 and as fast as
// 96 or 128, which would interpolate more points around each new peak. A multiple of 8, so that the
// stretches of a chunk start on its eight-sample blocks.
constexpr std::size_t stretch = 64;

#if defined(__GNUC__) || defined(__clang__)
#define TOVRA_PEAK_LANES 1
typedef float Lanes __attribute__((vector_size(32)));
typedef unsigned SignLanes __attribute__((vector_size(32)));

/// Each lane's magnitude, by clearing the sign bit: one instruction where a compare and select take
/// three. It differs from negating the negative lanes only in turning -0 and negative NaNs positive,
/// neither of which can raise a maximum taken with `>`.
[[gnu::always_inline]] inline void takeMagnitudes(Lanes& v) noexcept {
    v = reinterpret_cast<Lanes>(reinterpret_cast<SignLanes>(v) & 0x7fffffffu);
}

/// The largest of the lanes, by halving.
[[gnu::always_inline]] inline float largestLane(const Lanes& lanes) noexcept {
    Lanes v = lanes;
    Lanes other = __builtin_shufflevector(v, v, 4, 5, 6, 7, 0, 1, 2, 3);
    v = other > v ? other : v;
    other = __builtin_shufflevector(v, v, 2, 3, 0, 1, 6, 7, 4, 5);
    v = other > v ? other : v;
    other = __builtin_shufflevector(v, v, 1, 0, 3, 2, 5, 4, 7, 6);
    v = other > v ? other : v;
    return v[0];
}
#endif

/// The largest of `peak` and the magnitudes of x[0, count); eight at a time.
[[gnu::always_inline]] inline float largestMagnitude(const float* x, std::size_t count, float peak) noexcept {
    std::size_t i = 0;
#if defined(TOVRA_PEAK_LANES)
    Lanes best{};
    for (; i + 8 <= count; i += 8) {
        Lanes v;
        std::memcpy(&v, x + i, sizeof v);
        takeMagnitudes(v);
        best = v > best ? v : best;
    }
    peak = std::max(peak, largestLane(best));
#endif
    for (; i < count; ++i) {
        peak = std::max(peak, std::fabs(x[i]));
    }
    return peak;
}

/// The largest of `peak` and the magnitudes of x[0, count), with the largest magnitude of each
/// eight-sample block x[8b, 8b + 8) (the last one possibly shorter) written to blocks[b]: one read
/// of every sample serves the sample peak and the skip's coarse bounds.
[[gnu::always_inline]] inline float blockMaxima(const float* x, std::size_t count, float* blocks, float peak) noexcept {
    std::size_t i = 0;
#if defined(TOVRA_PEAK_LANES)
    Lanes best{};
    for (; i + 8 <= count; i += 8) {
        Lanes v;
        std::memcpy(&v, x + i, sizeof v);
        takeMagnitudes(v);
        best = v > best ? v : best;
        blocks[i / 8] = largestLane(v);
    }
    peak = std::max(peak, largestLane(best));
#endif
    for (std::size_t block = i / 8; i < count; ++block) {
        float largest = 0;
        for (const std::size_t end = std::min(count, i + 8); i < end; ++i) {
            largest = std::max(largest, std::fabs(x[i]));
        }
        blocks[block] = largest;
        peak = std::max(peak, largest);
    }
    return peak;
}

/// Interpolates the points at [from, to) of `x` with `Phases` phases of `filter` from `first` on, each
/// point summed over the taps [FirstTap, EndTap) (every tap, or the central ones alone for the skip's
/// bound), returning the largest magnitude and `peak`. Sixteen neighbouring points at once, in two sets of
/// eight lanes, with the phases side by side: six independent sums keep the adders busy where one
/// would wait on its own latency. Each lane sums its taps in the order of the scalar loop, so a point
/// is the same however it is computed.
template <int FirstTap, int EndTap, int Phases>
[[gnu::always_inline]] inline float sumPhases(const PeakInterpolator& filter, int first, const float* x,
                                              std::size_t from, std::size_t to, float peak) noexcept {
    const float* h[Phases];
    for (int p = 0; p < Phases; ++p) {
        h[p] = filter.phase(first + p);
    }
    std::size_t n = from;
#if defined(TOVRA_PEAK_LANES)
    Lanes best{};
    const auto keep = [&best](Lanes& y) {
        takeMagnitudes(y);
        best = y > best ? y : best;
    };
    for (; n + 16 <= to; n += 16) {
        const float* base = x + n - PeakInterpolator::lookBehind;
        Lanes y[Phases] = {};
        Lanes z[Phases] = {};
        for (int k = FirstTap; k < EndTap; ++k) {
            Lanes v;
            Lanes w;
            std::memcpy(&v, base + k, sizeof v);
            std::memcpy(&w, base + 8 + k, sizeof w);
#pragma GCC unroll 4
            for (int p = 0; p < Phases; ++p) {
                y[p] += h[p][k] * v;
                z[p] += h[p][k] * w;
            }
        }
#pragma GCC unroll 4
        for (int p = 0; p < Phases; ++p) {
            keep(y[p]);
            keep(z[p]);
        }
    }
    for (; n + 8 <= to; n += 8) {
        const float* base = x + n - PeakInterpolator::lookBehind;
        Lanes y[Phases] = {};
        for (int k = FirstTap; k < EndTap; ++k) {
            Lanes v;
            std::memcpy(&v, base + k, sizeof v);
#pragma GCC unroll 4
            for (int p = 0; p < Phases; ++p) {
                y[p] += h[p][k] * v;
            }
        }
#pragma GCC unroll 4
        for (int p = 0; p < Phases; ++p) {
            keep(y[p]);
        }
    }
    peak = std::max(peak, largestLane(best));
#endif
    for (; n < to; ++n) {
        const float* base = x + n - PeakInterpolator::lookBehind;
        for (int p = 0; p < Phases; ++p) {
            float y = 0;
            for (int k = FirstTap; k < EndTap; ++k) {
                y += h[p][k] * base[k];
            }
            peak = std::max(peak, std::fabs(y));
        }
    }
    return peak;
}

/// Every phase of `filter` over the points at [from, to), up to three at a time, each point summed
/// over the taps [FirstTap, EndTap).
template <int FirstTap, int EndTap>
[[gnu::always_inline]] inline float sumPoints(const PeakInterpolator& filter, const float* x, std::size_t from,
                                              std::size_t to, float peak) noexcept {
    for (int p = 1; p < filter.factor(); p += 3) {
        switch (std::min(3, filter.factor() - p)) {
        case 1:
            peak = sumPhases<FirstTap, EndTap, 1>(filter, p, x, from, to, peak);
            break;
        case 2:
            peak = sumPhases<FirstTap, EndTap, 2>(filter, p, x, from, to, peak);
            break;
        default:
            peak = sumPhases<FirstTap, EndTap, 3>(filter, p, x, from, to, peak);
            break;
        }
    }
    return peak;
}

/// Every phase of `filter` over the points at [from, to), every tap.
[[gnu::always_inline]] inline float interpolatePoints(const PeakInterpolator& filter, const float* x, std::size_t from,
                                                      std::size_t to, float peak) noexcept {
    return sumPoints<0, PeakInterpolator::taps>(filter, x, from, to, peak);
}

/// Every phase's sums of the central taps alone over the points at [from, to).
[[gnu::always_inline]] inline float centralPoints(const PeakInterpolator& filter, const float* x, std::size_t from,
                                                  std::size_t to) noexcept {
    constexpr int first = PeakInterpolator::firstCentral;
    return sumPoints<first, first + PeakInterpolator::centralTaps>(filter, x, from, to, 0.0f);
}

/// The points at [from, to) of `x`, stretch by stretch, returning the largest magnitude and `peak`.
/// With `skipping`, a stretch none of whose points can exceed the peak so far is left out, which
/// leaves the maximum as it is. Two bounds, each taken wider than the exact one by more than the
/// rounding of the single-precision sums (a sum of n products lies within n * 2^-24 of the exact
/// one, relative to the sum of the products' magnitudes, which the gain bound times the largest
/// sample M the stretch reads bounds):
/// - a point is a weighted sum of its samples, so it cannot exceed the gain bound times M;
/// - a point differs from the sum of its central taps by at most the tail bound times M.
/// Neither skips a point as large as `peak` (above 0): each bound exceeds the point's sum by more than
/// its rounding. `largestRead(n, last)` gives M for the points [n, last), or anything above it.
/// `atPeak` becomes the start of the last stretch that raised the peak, which holds the first point
/// equal to the result; with `WatchTies`, that of the first stretch holding a point equal to the
/// result even where none raised it. Either way it stays as it is when no point reaches `peak`.
/// (Watching ties makes the loop measurably slower, and they only matter where the point to refine
/// comes after the range's first.)
template <bool WatchTies, class LargestRead>
[[gnu::always_inline]] inline float scanStretches(const PeakInterpolator& filter, const float* x, std::size_t from,
                                                  std::size_t to, float peak, bool skipping,
                                                  const LargestRead& largestRead, std::size_t& atPeak) noexcept {
    const double margin = 1e-5 * filter.gainBound();  // ten times the rounding of both sums together
    const double bound = filter.gainBound() + margin;
    const double tail = filter.tailBound() + margin;
    std::size_t found = to;  // none yet
    for (std::size_t n = from; n < to; n += stretch) {
        const std::size_t last = std::min(to, n + stretch);
        if (skipping) {
            const double local = static_cast<double>(largestRead(n, last));
            if (local * bound <= static_cast<double>(peak)) {
                continue;
            }
            const double central = static_cast<double>(centralPoints(filter, x, n, last));
            if (central + local * tail <= static_cast<double>(peak)) {
                continue;
            }
        }
        if constexpr (WatchTies) {
            const float largest = interpolatePoints(filter, x, n, last, 0.0f);
            if (largest > peak) {
                peak = largest;
                found = n;
            } else if (largest == peak && peak > 0 && found == to) {
                found = n;
            }
        } else {
            const float before = peak;
            peak = interpolatePoints(filter, x, n, last, peak);
            if (peak > before) {
                found = n;
            }
        }
    }
    if (found != to) {
        atPeak = found;
    }
    return peak;
}

/// scanStretches with M from `blocks`, the maxima of x's eight-sample blocks from x[0] on, or with
/// none, from the samples themselves.
template <bool WatchTies>
[[gnu::always_inline]] inline float scanRange(const PeakInterpolator& filter, const float* x, const float* blocks,
                                              std::size_t from, std::size_t to, float peak, bool skipping,
                                              std::size_t& atPeak) noexcept {
    constexpr std::size_t behind = PeakInterpolator::lookBehind;
    constexpr std::size_t ahead = PeakInterpolator::lookAhead;
    if (blocks == nullptr) {
        return scanStretches<WatchTies>(
            filter, x, from, to, peak, skipping,
            [x](std::size_t n, std::size_t last) {
                return largestMagnitude(x + n - behind, last - n + behind + ahead, 0.0f);
            },
            atPeak);
    }
    return scanStretches<WatchTies>(
        filter, x, from, to, peak, skipping,
        [blocks](std::size_t n, std::size_t last) {
            // The blocks holding x[n - behind] to x[last - 1 + ahead], the samples the points read.
            float largest = 0;
            for (std::size_t b = (n - behind) / 8; b <= (last - 1 + ahead) / 8; ++b) {
                largest = std::max(largest, blocks[b]);
            }
            return largest;
        },
        atPeak);
}

/// The start of the first group of eight points from `from` on (the last one possibly shorter) that
/// holds a point of magnitude `peak`, or `to` without one.
[[gnu::always_inline]] inline std::size_t firstGroupAt(const PeakInterpolator& filter, const float* x, std::size_t from,
                                                       std::size_t to, float peak) noexcept {
    for (std::size_t n = from; n < to; n += 8) {
        if (interpolatePoints(filter, x, n, std::min(to, n + 8), 0.0f) == peak) {
            return n;
        }
    }
    return to;
}

}  // namespace

int PeakInterpolator::factorFor(double sampleRate) noexcept {
    int factor = 1;
    while (sampleRate * factor < lowestOversampledRate && factor < 64) {
        ++factor;
    }
    return std::max(factor, smallestFactor);
}

namespace {

/// The taps of the point `offset` samples after sample n (0 < offset < 1): the windowed sinc at the
/// offsets of samples n - lookBehind to n + lookAhead from it, scaled to sum to 1.
void designPhase(double offset, float* stored) noexcept {
    constexpr int taps = PeakInterpolator::taps;
    const double radius = taps / 2.0;
    double h[taps];
    double sum = 0;
    for (int k = 0; k < taps; ++k) {
        const double t = k - PeakInterpolator::lookBehind - offset;
        const double u = t / radius;
        h[k] = sinc(t) * besselI0(PeakInterpolator::kaiserBeta * std::sqrt(std::max(0.0, 1 - u * u))) /
               besselI0(PeakInterpolator::kaiserBeta);
        sum += h[k];
    }
    for (int k = 0; k < taps; ++k) {
        stored[k] = static_cast<float>(h[k] / sum);
    }
}

}  // namespace

void PeakInterpolator::prepare(double sampleRate) {
    factor_ = factorFor(sampleRate);
    coefficients_.assign(static_cast<std::size_t>(factor_ - 1) * taps, 0.0f);
    gainBound_ = 1;
    tailBound_ = 0;
    for (int p = 1; p < factor_; ++p) {
        float* stored = coefficients_.data() + static_cast<std::size_t>(p - 1) * taps;
        designPhase(static_cast<double>(p) / factor_, stored);
        double absolute = 0;
        double tail = 0;
        for (int k = 0; k < taps; ++k) {
            absolute += std::fabs(static_cast<double>(stored[k]));
            if (k < firstCentral || k >= firstCentral + centralTaps) {
                tail += std::fabs(static_cast<double>(stored[k]));
            }
        }
        gainBound_ = std::max(gainBound_, absolute);
        tailBound_ = std::max(tailBound_, tail);
    }
    // Every subdivision's phase; those at multiples of `subdivision` are the grid's, to the bit (p / factor
    // and subdivision p / (subdivision factor) round alike).
    const int fine = factor_ * subdivision;
    fine_.assign(static_cast<std::size_t>(fine - 1) * taps, 0.0f);
    for (int j = 1; j < fine; ++j) {
        designPhase(static_cast<double>(j) / fine, fine_.data() + static_cast<std::size_t>(j - 1) * taps);
    }
}

void PeakScanner::prepare(const PeakInterpolator& interpolator, int chunkFrames) {
    interpolator_ = &interpolator;
    blocks_.assign((static_cast<std::size_t>(chunkFrames) + 7) / 8, 0.0f);
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    wideLanes_ = __builtin_cpu_supports("avx2") != 0;
#endif
    // Silence before the stream: the first points look back into it.
    recent_.fill(0.0f);
    waiting_ = 0;
    frames_ = 0;
    samplePeak_ = 0;
    gridPeak_ = 0;
    position_ = -1;
    candidate_ = 0;
    gathered_ = 0;
    refined_ = 0;
    refinedAt_ = -1;
    ticks_.clear();
    tickSamples_.clear();
}

template <bool WatchTies>
float PeakScanner::scanNarrow(const float* x, const float* blocks, std::size_t from, std::size_t to, float peak,
                              std::size_t& atPeak) const noexcept {
    return scanRange<WatchTies>(*interpolator_, x, blocks, from, to, peak, skipping_, atPeak);
}

std::size_t PeakScanner::groupNarrow(const float* x, std::size_t from, std::size_t to) const noexcept {
    return firstGroupAt(*interpolator_, x, from, to, gridPeak_);
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// AVX2 without FMA: the lanes keep the separate multiply and add of the plain loop.
template <bool WatchTies>
__attribute__((target("avx2"))) float PeakScanner::scanWide(const float* x, const float* blocks, std::size_t from,
                                                            std::size_t to, float peak,
                                                            std::size_t& atPeak) const noexcept {
    return scanRange<WatchTies>(*interpolator_, x, blocks, from, to, peak, skipping_, atPeak);
}

__attribute__((target("avx2"))) std::size_t PeakScanner::groupWide(const float* x, std::size_t from,
                                                                   std::size_t to) const noexcept {
    return firstGroupAt(*interpolator_, x, from, to, gridPeak_);
}

__attribute__((target("avx2"))) float PeakScanner::blockMaximaWide(const float* x, std::size_t count, float* blocks,
                                                                   float peak) noexcept {
    return blockMaxima(x, count, blocks, peak);
}
#else
template <bool WatchTies>
float PeakScanner::scanWide(const float* x, const float* blocks, std::size_t from, std::size_t to, float peak,
                            std::size_t& atPeak) const noexcept {
    return scanNarrow<WatchTies>(x, blocks, from, to, peak, atPeak);
}

std::size_t PeakScanner::groupWide(const float* x, std::size_t from, std::size_t to) const noexcept {
    return groupNarrow(x, from, to);
}

float PeakScanner::blockMaximaWide(const float* x, std::size_t count, float* blocks, float peak) noexcept {
    return blockMaxima(x, count, blocks, peak);
}
#endif

namespace {

/// The point of the taps `h` from the samples `x` (x[0] = the point's sample minus lookBehind),
/// summed as every scanning loop sums it, so that a grid point has the same bits.
float pointOf(const float* h, const float* x) noexcept {
    float y = 0;
    for (int k = 0; k < PeakInterpolator::taps; ++k) {
        y += h[k] * x[k];
    }
    return y;
}

}  // namespace

void PeakScanner::scanPoints(const float* x, const float* blocks, std::size_t from, std::size_t to, long long origin,
                             const Chunk& chunk) noexcept {
    if (ticks_.empty()) {
        scanStep(x, blocks, from, to, origin, chunk, nullptr);
        return;
    }
    while (from < to) {
        const long long tick = grid_.of(origin + static_cast<long long>(from));
        const auto end = std::min(to, static_cast<std::size_t>(grid_.end(tick) - origin));
        scanStep(x, blocks, from, end, origin, chunk, &ticks_[static_cast<std::size_t>(tick)]);
        from = end;
    }
}

void PeakScanner::scanStep(const float* x, const float* blocks, std::size_t from, std::size_t to, long long origin,
                           const Chunk& chunk, float* tick) noexcept {
    // A point as large as the one to refine wins only if it comes before it: that one is then a sample
    // of this chunk.
    const int factor = interpolator_->factor();
    const bool watchTies = position_ > (origin + static_cast<long long>(from)) * factor;
    // A step's largest so far is never above the stream's: skipping against it interpolates at least
    // every point the stream's peak needs, and the stretch that raised it last holds the step's
    // first point at its new peak, which is the stream's first there when it reaches the stream's.
    const float below = tick != nullptr ? *tick : gridPeak_;
    std::size_t atPeak = to;  // none
    float largest = 0;
    if (watchTies) {
        largest = wideLanes_ ? scanWide<true>(x, blocks, from, to, below, atPeak)
                             : scanNarrow<true>(x, blocks, from, to, below, atPeak);
    } else {
        largest = wideLanes_ ? scanWide<false>(x, blocks, from, to, below, atPeak)
                             : scanNarrow<false>(x, blocks, from, to, below, atPeak);
    }
    if (tick != nullptr) {
        *tick = largest;
    }
    if (largest < gridPeak_) {
        return;
    }
    gridPeak_ = largest;
    if (atPeak >= to) {
        return;
    }
    // The first point of that stretch at the peak, found by groups of eight, then one by one, each
    // summed as the scanning loops summed it.
    const std::size_t end = std::min(to, atPeak + stretch);
    const std::size_t group = wideLanes_ ? groupWide(x, atPeak, end) : groupNarrow(x, atPeak, end);
    const PeakInterpolator& filter = *interpolator_;
    for (std::size_t n = group; n < std::min(end, group + 8); ++n) {
        for (int p = 1; p < factor; ++p) {
            if (std::fabs(pointOf(filter.phase(p), x + n - PeakInterpolator::lookBehind)) == gridPeak_) {
                offer(gridPeak_, (origin + static_cast<long long>(n)) * factor + p, chunk);
                return;
            }
        }
    }
}

void PeakScanner::offer(float value, long long position, const Chunk& chunk) noexcept {
    if (position_ >= 0 && (value < candidate_ || (value == candidate_ && position >= position_))) {
        return;
    }
    position_ = position;
    candidate_ = value;
    gathered_ = 0;
    gather(chunk);
}

void PeakScanner::gather(const Chunk& chunk) noexcept {
    constexpr auto kept = static_cast<long long>(history);
    const long long first = position_ / interpolator_->factor() - window / 2;  // stream position of window_[0]
    const auto end = chunk.start + static_cast<long long>(chunk.count);
    for (; gathered_ < window; ++gathered_) {
        const long long at = first + gathered_;
        float sample = 0;  // silence before and after the stream
        if (at >= end) {
            if (!chunk.last) {
                return;  // the next chunk brings it
            }
        } else if (at >= chunk.start) {
            sample = chunk.samples[at - chunk.start];
        } else if (at >= chunk.start - kept) {
            sample = recent_[static_cast<std::size_t>(at - (chunk.start - kept))];
        }
        // Further back only for the sample before a point's first, which its refinement does not read.
        window_[static_cast<std::size_t>(gathered_)] = sample;
    }
}

float PeakScanner::refine(long long& first) const noexcept {
    const PeakInterpolator& filter = *interpolator_;
    constexpr int subdivision = PeakInterpolator::subdivision;
    const int fine = filter.factor() * subdivision;
    constexpr int centre = window / 2;  // the point's sample n
    // The interpolation at every subdivision from the grid's point before the largest to the one
    // after it, in subdivisions from sample n: those between n - 1 and n read window_[0] on, those
    // between n and n + 1 window_[1] on; n and n + 1 are samples.
    // Not before the stream's first sample, as the grid itself.
    const auto at = static_cast<int>(position_ % filter.factor()) * subdivision;
    float largest = candidate_;
    // The candidate's own subdivision reads the candidate's very bits, so the first subdivision at
    // the largest is found among those read; the candidate's until one is larger or as large before it.
    int best = at;
    float bestSeen = -1;
    for (int j = position_ == 0 ? 0 : at - subdivision; j <= at + subdivision; ++j) {
        float v = 0;
        if (j == 0 || j == fine) {
            v = window_[static_cast<std::size_t>(centre + j / fine)];
        } else if (j < 0) {
            v = pointOf(filter.finePhase(j + fine), window_.data());
        } else {
            v = pointOf(filter.finePhase(j), window_.data() + 1);
        }
        largest = std::max(largest, std::fabs(v));
        if (std::fabs(v) > bestSeen) {
            bestSeen = std::fabs(v);
            best = j;
        }
    }
    if (bestSeen < largest) {
        best = at;
    }
    first = position_ / filter.factor() * fine + best;
    return largest;
}

void PeakScanner::scan(const float* samples, int count, bool last) noexcept {
    constexpr std::size_t behind = PeakInterpolator::lookBehind;
    constexpr std::size_t ahead = PeakInterpolator::lookAhead;
    constexpr std::size_t kept = history;
    const auto n = static_cast<std::size_t>(count);
    const auto waiting = static_cast<std::size_t>(waiting_);
    const Chunk chunk{samples, n, frames_, last};
    if (position_ >= 0 && gathered_ < window) {
        gather(chunk);  // the samples the refinement still waits for
    }
    const float chunkPeak =
        wideLanes_ ? blockMaximaWide(samples, n, blocks_.data(), 0.0f) : blockMaxima(samples, n, blocks_.data(), 0.0f);
    samplePeak_ = std::max(samplePeak_, chunkPeak);
    // The samples are the grid's points of phase 0: each step's largest so far starts from them.
    for (std::size_t i = 0; !ticks_.empty() && i < n;) {
        const long long tick = grid_.of(frames_ + static_cast<long long>(i));
        const auto end = std::min(n, static_cast<std::size_t>(grid_.end(tick) - frames_));
        // From the chunk's block maxima where whole blocks lie in the step, sample by sample at its edges.
        float& samplePeak = tickSamples_[static_cast<std::size_t>(tick)];
        float largest = samplePeak;
        const std::size_t firstBlock = (i + 7) / 8;
        const std::size_t endBlock = std::max(firstBlock, end / 8);
        for (std::size_t j = i; j < std::min(end, firstBlock * 8); ++j) {
            largest = std::max(largest, std::fabs(samples[j]));
        }
        for (std::size_t b = firstBlock; b < endBlock; ++b) {
            largest = std::max(largest, blocks_[b]);
        }
        for (std::size_t j = std::max(i, endBlock * 8); j < end; ++j) {
            largest = std::max(largest, std::fabs(samples[j]));
        }
        samplePeak = largest;
        float& peak = ticks_[static_cast<std::size_t>(tick)];
        peak = std::max(peak, samplePeak);
        i = end;
    }
    // A sample is the point of phase 0; only a larger one than the grid's peak so far can be the first
    // at the peak, every earlier point having come before the chunk.
    if (chunkPeak > gridPeak_) {
        gridPeak_ = chunkPeak;
        std::size_t i = 0;
        while (i < n && blocks_[i / 8] != chunkPeak) {
            i += 8;
        }
        while (i < n && std::fabs(samples[i]) != chunkPeak) {
            ++i;
        }
        if (i < n) {
            offer(chunkPeak, (frames_ + static_cast<long long>(i)) * interpolator_->factor(), chunk);
        }
    }

    // The points before the chunk's sample `behind` also read samples from before the chunk: they
    // come from a copy of the kept samples followed by the chunk's first ones, then silence (which
    // only the stream's end reads). Positions in `joined` are the chunk's plus `kept`.
    std::array<float, 2 * kept> joined{};
    std::copy(recent_.begin(), recent_.end(), joined.begin());
    std::copy_n(samples, std::min(n, kept), joined.begin() + kept);
    const std::size_t first = kept - waiting;
    const std::size_t ready = std::max(first, last ? kept + n : behind + n);
    const auto start = frames_;
    const auto keptFrames = static_cast<long long>(kept);
    scanPoints(joined.data(), nullptr, first, std::min(ready, kept + behind), start - keptFrames, chunk);
    // The points whose samples all lie in the chunk, read where they are.
    if (n > behind + ahead) {
        scanPoints(samples, blocks_.data(), behind, n - ahead, start, chunk);
    }
    // At the end, the points that read the silence after the stream, from the chunk's last samples
    // followed by it. Positions in `closing` are the chunk's plus `kept - n`.
    if (last && n > behind) {
        std::array<float, kept + ahead> closing{};
        const std::size_t from = n > kept ? n - kept : 0;
        std::copy(samples + from, samples + n, closing.begin() + static_cast<std::ptrdiff_t>(kept - (n - from)));
        scanPoints(closing.data(), nullptr, std::max(behind, n - std::min(n, ahead)) + kept - n, kept,
                   start + static_cast<long long>(n) - keptFrames, chunk);
    }

    // Keep the stream's last samples for the next chunk's first points.
    if (n >= kept) {
        std::copy(samples + (n - kept), samples + n, recent_.begin());
    } else {
        std::copy_n(joined.begin() + static_cast<std::ptrdiff_t>(n), kept, recent_.begin());
    }
    waiting_ = last ? 0 : static_cast<int>(std::min(waiting + n, ahead));
    frames_ += static_cast<long long>(n);
    // Refined once, at the end: the peak may move on many times before.
    if (last && position_ >= 0) {
        refined_ = std::max(candidate_, refine(refinedAt_));
        if (!ticks_.empty()) {
            float& tick = ticks_[static_cast<std::size_t>(
                grid_.of(refinedAt_ / (interpolator_->factor() * PeakInterpolator::subdivision)))];
            tick = std::max(tick, refined_);
        }
    }
}

}  // namespace morvel::standards
