// SPDX-License-Identifier: MIT
#include "TruePeak.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace morvel::meter {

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
// looks at.
constexpr std::size_t stretch = 32;

#if defined(__GNUC__) || defined(__clang__)
#define TOVRA_PEAK_LANES 1
typedef float Lanes __attribute__((vector_size(32)));
#endif

/// The largest of `peak` and the magnitudes of x[0, count); eight at a time.
[[gnu::always_inline]] inline float largestMagnitude(const float* x, std::size_t count, float peak) noexcept {
    std::size_t i = 0;
#if defined(TOVRA_PEAK_LANES)
    Lanes best{};
    for (; i + 8 <= count; i += 8) {
        Lanes v;
        std::memcpy(&v, x + i, sizeof v);
        const Lanes magnitude = v < 0 ? -v : v;
        best = magnitude > best ? magnitude : best;
    }
    for (int lane = 0; lane < 8; ++lane) {
        peak = std::max(peak, best[lane]);
    }
#endif
    for (; i < count; ++i) {
        peak = std::max(peak, std::fabs(x[i]));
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
    const auto keep = [&best](const Lanes& y) {
        const Lanes magnitude = y < 0 ? -y : y;
        best = magnitude > best ? magnitude : best;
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
    for (int lane = 0; lane < 8; ++lane) {
        peak = std::max(peak, best[lane]);
    }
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
/// one, relative to the sum of the products' magnitudes, which the gain bound times the stretch's
/// largest sample M bounds):
/// - a point is a weighted sum of its samples, so it cannot exceed the gain bound times M;
/// - a point differs from the sum of its central taps by at most the tail bound times M.
[[gnu::always_inline]] inline float scanPoints(const PeakInterpolator& filter, const float* x, std::size_t from,
                                               std::size_t to, float peak, bool skipping) noexcept {
    const double margin = 1e-5 * filter.gainBound();  // ten times the rounding of both sums together
    const double bound = filter.gainBound() + margin;
    const double tail = filter.tailBound() + margin;
    for (std::size_t n = from; n < to; n += stretch) {
        const std::size_t last = std::min(to, n + stretch);
        if (skipping) {
            const std::size_t read = last - n + PeakInterpolator::lookBehind + PeakInterpolator::lookAhead;
            const double local =
                static_cast<double>(largestMagnitude(x + n - PeakInterpolator::lookBehind, read, 0.0f));
            if (local * bound <= static_cast<double>(peak)) {
                continue;
            }
            const double central = static_cast<double>(centralPoints(filter, x, n, last));
            if (central + local * tail <= static_cast<double>(peak)) {
                continue;
            }
        }
        peak = interpolatePoints(filter, x, n, last, peak);
    }
    return peak;
}

}  // namespace

int PeakInterpolator::factorFor(double sampleRate) noexcept {
    int factor = 1;
    while (sampleRate * factor < lowestOversampledRate && factor < 64) {
        ++factor;
    }
    return factor;
}

void PeakInterpolator::prepare(double sampleRate) {
    factor_ = factorFor(sampleRate);
    coefficients_.assign(static_cast<std::size_t>(factor_ - 1) * taps, 0.0f);
    gainBound_ = 1;
    tailBound_ = 0;
    const double radius = taps / 2.0;
    for (int p = 1; p < factor_; ++p) {
        double h[taps];
        double sum = 0;
        for (int k = 0; k < taps; ++k) {
            // Offset of sample n - lookBehind + k from the point n + p / factor, in samples.
            const double t = k - lookBehind - static_cast<double>(p) / factor_;
            const double u = t / radius;
            h[k] = sinc(t) * besselI0(kaiserBeta * std::sqrt(std::max(0.0, 1 - u * u))) / besselI0(kaiserBeta);
            sum += h[k];
        }
        float* stored = coefficients_.data() + static_cast<std::size_t>(p - 1) * taps;
        double absolute = 0;
        double tail = 0;
        for (int k = 0; k < taps; ++k) {
            stored[k] = static_cast<float>(h[k] / sum);
            absolute += std::fabs(static_cast<double>(stored[k]));
            if (k < firstCentral || k >= firstCentral + centralTaps) {
                tail += std::fabs(static_cast<double>(stored[k]));
            }
        }
        gainBound_ = std::max(gainBound_, absolute);
        tailBound_ = std::max(tailBound_, tail);
    }
}

void PeakScanner::prepare(const PeakInterpolator& interpolator, int chunkFrames) {
    interpolator_ = &interpolator;
    buffer_.assign(
        PeakInterpolator::lookBehind + static_cast<std::size_t>(chunkFrames) + 2 * PeakInterpolator::lookAhead, 0.0f);
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    wideLanes_ = __builtin_cpu_supports("avx2") != 0;
#endif
    // Silence before the stream: the first points look back into it.
    filled_ = PeakInterpolator::lookBehind;
    next_ = PeakInterpolator::lookBehind;
    samplePeak_ = 0;
    truePeak_ = 0;
}

void PeakScanner::commit(int count) noexcept {
    const float* x = buffer_.data() + filled_;
    samplePeak_ = wideLanes_ ? largestWide(x, static_cast<std::size_t>(count), samplePeak_)
                             : largestMagnitude(x, static_cast<std::size_t>(count), samplePeak_);
    truePeak_ = std::max(truePeak_, samplePeak_);  // a sample is the point of phase 0
    filled_ += static_cast<std::size_t>(count);
}

float PeakScanner::scanNarrow(std::size_t from, std::size_t to) const noexcept {
    return scanPoints(*interpolator_, buffer_.data(), from, to, truePeak_, skipping_);
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// AVX2 without FMA: the lanes keep the separate multiply and add of the plain loop.
__attribute__((target("avx2"))) float PeakScanner::scanWide(std::size_t from, std::size_t to) const noexcept {
    return scanPoints(*interpolator_, buffer_.data(), from, to, truePeak_, skipping_);
}

__attribute__((target("avx2"))) float PeakScanner::largestWide(const float* x, std::size_t count, float peak) noexcept {
    return largestMagnitude(x, count, peak);
}
#else
float PeakScanner::scanWide(std::size_t from, std::size_t to) const noexcept { return scanNarrow(from, to); }

float PeakScanner::largestWide(const float* x, std::size_t count, float peak) noexcept {
    return largestMagnitude(x, count, peak);
}
#endif

void PeakScanner::scan(bool last) noexcept {
    if (last) {
        std::fill_n(buffer_.begin() + static_cast<std::ptrdiff_t>(filled_), PeakInterpolator::lookAhead, 0.0f);
        filled_ += PeakInterpolator::lookAhead;
    }
    if (filled_ <= next_ + PeakInterpolator::lookAhead) {
        return;  // no point has all its samples yet
    }
    const std::size_t end = filled_ - PeakInterpolator::lookAhead;
    truePeak_ = wideLanes_ ? scanWide(next_, end) : scanNarrow(next_, end);
    // Keep the samples the next points look back at.
    const std::size_t keep = end - PeakInterpolator::lookBehind;
    std::copy(buffer_.begin() + static_cast<std::ptrdiff_t>(keep),
              buffer_.begin() + static_cast<std::ptrdiff_t>(filled_), buffer_.begin());
    filled_ -= keep;
    next_ = PeakInterpolator::lookBehind;
}

}  // namespace morvel::meter
