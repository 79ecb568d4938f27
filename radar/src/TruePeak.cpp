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
typedef double Lanes __attribute__((vector_size(32)));
#endif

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
    coefficients_.assign(static_cast<std::size_t>(factor_ - 1) * taps, 0.0);
    gainBound_ = 1;
    const double radius = taps / 2.0;
    for (int p = 1; p < factor_; ++p) {
        double* h = coefficients_.data() + static_cast<std::size_t>(p - 1) * taps;
        double sum = 0;
        for (int k = 0; k < taps; ++k) {
            // Offset of sample n - lookBehind + k from the point n + p / factor, in samples.
            const double t = k - lookBehind - static_cast<double>(p) / factor_;
            const double u = t / radius;
            h[k] = sinc(t) * besselI0(kaiserBeta * std::sqrt(std::max(0.0, 1 - u * u))) / besselI0(kaiserBeta);
            sum += h[k];
        }
        double absolute = 0;
        for (int k = 0; k < taps; ++k) {
            h[k] /= sum;
            absolute += std::fabs(h[k]);
        }
        gainBound_ = std::max(gainBound_, absolute);
    }
}

void PeakScanner::prepare(const PeakInterpolator& interpolator, int chunkFrames) {
    interpolator_ = &interpolator;
    buffer_.assign(
        PeakInterpolator::lookBehind + static_cast<std::size_t>(chunkFrames) + 2 * PeakInterpolator::lookAhead, 0.0);
    // Silence before the stream: the first points look back into it.
    filled_ = PeakInterpolator::lookBehind;
    next_ = PeakInterpolator::lookBehind;
    samplePeak_ = 0;
    truePeak_ = 0;
}

void PeakScanner::commit(int count) noexcept {
    const double* x = buffer_.data() + filled_;
    double peak = samplePeak_;
    for (int i = 0; i < count; ++i) {
        peak = std::max(peak, std::fabs(x[i]));
    }
    samplePeak_ = peak;
    truePeak_ = std::max(truePeak_, peak);  // a sample is the point of phase 0
    filled_ += static_cast<std::size_t>(count);
}

void PeakScanner::interpolate(std::size_t from, std::size_t to) noexcept {
    const PeakInterpolator& filter = *interpolator_;
    const double* x = buffer_.data();
    double peak = truePeak_;
    for (int p = 1; p < filter.factor(); ++p) {
        const double* h = filter.phase(p);
        std::size_t n = from;
#if defined(TOVRA_PEAK_LANES)
        // Four neighbouring points at once; each lane sums its taps in the scalar order below.
        Lanes best{0, 0, 0, 0};
        for (; n + 4 <= to; n += 4) {
            const double* base = x + n - PeakInterpolator::lookBehind;
            Lanes y{0, 0, 0, 0};
            for (int k = 0; k < PeakInterpolator::taps; ++k) {
                Lanes v;
                std::memcpy(&v, base + k, sizeof v);
                y += h[k] * v;
            }
            const Lanes magnitude = y < 0 ? -y : y;
            best = magnitude > best ? magnitude : best;
        }
        for (int lane = 0; lane < 4; ++lane) {
            peak = std::max(peak, best[lane]);
        }
#endif
        for (; n < to; ++n) {
            const double* base = x + n - PeakInterpolator::lookBehind;
            double y = 0;
            for (int k = 0; k < PeakInterpolator::taps; ++k) {
                y += h[k] * base[k];
            }
            peak = std::max(peak, std::fabs(y));
        }
    }
    truePeak_ = peak;
}

void PeakScanner::scan(bool last) noexcept {
    if (last) {
        std::fill_n(buffer_.begin() + static_cast<std::ptrdiff_t>(filled_), PeakInterpolator::lookAhead, 0.0);
        filled_ += PeakInterpolator::lookAhead;
    }
    if (filled_ <= next_ + PeakInterpolator::lookAhead) {
        return;  // no point has all its samples yet
    }
    const std::size_t end = filled_ - PeakInterpolator::lookAhead;
    // A point is a weighted sum of its 24 samples, so it cannot exceed the bound times their largest
    // magnitude (the factor covers the rounding of the sum).
    const double bound = interpolator_->gainBound() * (1 + 1e-9);
    for (std::size_t n = next_; n < end; n += stretch) {
        const std::size_t to = std::min(end, n + stretch);
        const double* first = buffer_.data() + n - PeakInterpolator::lookBehind;
        const double* past = buffer_.data() + to + PeakInterpolator::lookAhead;
        double local = 0;
        for (const double* v = first; v < past; ++v) {
            local = std::max(local, std::fabs(*v));
        }
        if (local * bound > truePeak_) {
            interpolate(n, to);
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
