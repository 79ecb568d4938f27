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

/// Interpolates the points at [from, to) of `x` with `Phases` phases of `filter` from `first` on,
/// returning the largest magnitude and `peak`. Eight neighbouring points at once, the phases side by
/// side so their sums run in parallel; each lane sums its taps in the order of the scalar loop, so a
/// point is the same however it is computed.
template <int Phases>
[[gnu::always_inline]] inline float interpolatePhases(const PeakInterpolator& filter, int first, const float* x,
                                                      std::size_t from, std::size_t to, float peak) noexcept {
    const float* h[Phases];
    for (int p = 0; p < Phases; ++p) {
        h[p] = filter.phase(first + p);
    }
    std::size_t n = from;
#if defined(TOVRA_PEAK_LANES)
    Lanes best{};
    for (; n + 8 <= to; n += 8) {
        const float* base = x + n - PeakInterpolator::lookBehind;
        Lanes y[Phases] = {};
        for (int k = 0; k < PeakInterpolator::taps; ++k) {
            Lanes v;
            std::memcpy(&v, base + k, sizeof v);
#pragma GCC unroll 4
            for (int p = 0; p < Phases; ++p) {
                y[p] += h[p][k] * v;
            }
        }
#pragma GCC unroll 4
        for (int p = 0; p < Phases; ++p) {
            const Lanes magnitude = y[p] < 0 ? -y[p] : y[p];
            best = magnitude > best ? magnitude : best;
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
            for (int k = 0; k < PeakInterpolator::taps; ++k) {
                y += h[p][k] * base[k];
            }
            peak = std::max(peak, std::fabs(y));
        }
    }
    return peak;
}

/// Every phase of `filter` over the points at [from, to), up to three at a time.
[[gnu::always_inline]] inline float interpolatePoints(const PeakInterpolator& filter, const float* x, std::size_t from,
                                                      std::size_t to, float peak) noexcept {
    for (int p = 1; p < filter.factor(); p += 3) {
        switch (std::min(3, filter.factor() - p)) {
        case 1:
            peak = interpolatePhases<1>(filter, p, x, from, to, peak);
            break;
        case 2:
            peak = interpolatePhases<2>(filter, p, x, from, to, peak);
            break;
        default:
            peak = interpolatePhases<3>(filter, p, x, from, to, peak);
            break;
        }
    }
    return peak;
}

}  // namespace

int PeakInterpolator::factorFor(double sampleRate) noexcept {
    int factor = 1;
    while (sampleRate * factor < lowestOversampledRate && factor < 64) {
        factor *= 2;
    }
    return factor;
}

void PeakInterpolator::prepare(double sampleRate) {
    factor_ = factorFor(sampleRate);
    coefficients_.assign(static_cast<std::size_t>(factor_ - 1) * taps, 0.0f);
    gainBound_ = 1;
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
        for (int k = 0; k < taps; ++k) {
            stored[k] = static_cast<float>(h[k] / sum);
            absolute += std::fabs(static_cast<double>(stored[k]));
        }
        gainBound_ = std::max(gainBound_, absolute);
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
    float peak = samplePeak_;
    for (int i = 0; i < count; ++i) {
        peak = std::max(peak, std::fabs(x[i]));
    }
    samplePeak_ = peak;
    truePeak_ = std::max(truePeak_, peak);  // a sample is the point of phase 0
    filled_ += static_cast<std::size_t>(count);
}

void PeakScanner::interpolate(std::size_t from, std::size_t to) noexcept {
    truePeak_ = interpolatePoints(*interpolator_, buffer_.data(), from, to, truePeak_);
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// AVX2 without FMA: the lanes keep the separate multiply and add of the plain loop.
__attribute__((target("avx2"))) void PeakScanner::interpolateWide(std::size_t from, std::size_t to) noexcept {
    truePeak_ = interpolatePoints(*interpolator_, buffer_.data(), from, to, truePeak_);
}
#else
void PeakScanner::interpolateWide(std::size_t from, std::size_t to) noexcept { interpolate(from, to); }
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
    // A point is a weighted sum of its samples, so it cannot exceed the bound times their largest
    // magnitude (the factor covers the rounding of the single-precision sum).
    const double bound = interpolator_->gainBound() * (1 + 1e-5);
    for (std::size_t n = next_; n < end; n += stretch) {
        const std::size_t to = std::min(end, n + stretch);
        const float* first = buffer_.data() + n - PeakInterpolator::lookBehind;
        const float* past = buffer_.data() + to + PeakInterpolator::lookAhead;
        float local = 0;
        for (const float* v = first; v < past; ++v) {
            local = std::max(local, std::fabs(*v));
        }
        if (static_cast<double>(local) * bound > static_cast<double>(truePeak_)) {
            if (wideLanes_) {
                interpolateWide(n, to);
            } else {
                interpolate(n, to);
            }
        }
    }
    // Keep the samples the next points look back at.
    const std::size_t keep = end - PeakInterpolator::lookBehind;
    std::copy(buffer_.begin() + static_cast<std::ptrdiff_t>(keep),
              buffer_.begin() + static_cast<std::ptrdiff_t>(filled_), buffer_.begin());
    filled_ -= keep;
    next_ = PeakInterpolator::lookBehind;
}

}  // namespace morvel::meter
