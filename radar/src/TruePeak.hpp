// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstddef>
#include <vector>

namespace morvel::standards {

/// The interpolation filter of the true-peak measure (ITU-R BS.1770-4 Annex 2): the stream is read
/// `factor` times more densely, the smallest whole factor that reaches at least 192 kHz (5x at
/// 44.1 kHz, 4x at 48 kHz, 3x at 88.2 kHz, 2x at 96 and 176.4 kHz, 1x from 192 kHz), each new point
/// a windowed-sinc interpolation of the 24 samples around it. Kaiser window, beta 5: within 0.05 dB
/// of flat up to 0.4 of the sample rate at every phase, where the Annex's 12 taps per phase leave a
/// few tenths, and images some 56 dB down from 0.6 of the rate, where the Annex's are 40 dB down.
/// Single precision, as the samples are: the sum's rounding is some 1e-6 dB.
class PeakInterpolator {
public:
    static constexpr int taps = 24;                  // per phase
    static constexpr int lookBehind = taps / 2 - 1;  // samples before the point's sample
    static constexpr int lookAhead = taps / 2;       // samples after it
    /// The taps nearest the point, k = firstCentral to firstCentral + centralTaps - 1: the samples
    /// n - 3 to n + 4 around a point between n and n + 1, whatever its phase.
    static constexpr int centralTaps = 8;
    static constexpr int firstCentral = lookBehind - centralTaps / 2 + 1;
    static constexpr double kaiserBeta = 5;
    static constexpr double lowestOversampledRate = 192000;

    /// The smallest factor that lifts `sampleRate` to at least 192 kHz.
    [[nodiscard]] static int factorFor(double sampleRate) noexcept;

    /// Designs the filter for the rate. May throw std::bad_alloc.
    void prepare(double sampleRate);

    [[nodiscard]] int factor() const noexcept { return factor_; }
    /// Taps of phase p (1 to factor - 1; phase 0 is the sample itself): the point at n + p / factor
    /// is the sum over k of taps[k] x[n - lookBehind + k]. Each phase sums to 1.
    [[nodiscard]] const float* phase(int p) const noexcept {
        return coefficients_.data() + static_cast<std::size_t>(p - 1) * taps;
    }
    /// The largest sum of absolute taps over the phases: no point exceeds it times the largest sample
    /// it is made of.
    [[nodiscard]] double gainBound() const noexcept { return gainBound_; }
    /// The largest sum of absolute taps outside the central ones, over the phases: a point differs
    /// from the sum of its central taps alone by at most this times the largest sample it is made of.
    [[nodiscard]] double tailBound() const noexcept { return tailBound_; }

private:
    int factor_ = 1;
    std::vector<float> coefficients_;
    double gainBound_ = 1;
    double tailBound_ = 0;
};

/// One channel's sample peak and true peak over a whole stream, fed in chunks of decoded samples
/// that it reads where they lie. Stretches whose every interpolated point provably stays below the
/// peak found so far are not interpolated: first by the largest sample a stretch reads (taken from
/// the maxima of eight-sample blocks), then by the sums of the central taps alone. The maximum is
/// exact, so this changes no result, only the time.
class PeakScanner {
public:
    /// Samples kept from one chunk to the next: the points still waiting for their lookahead and the
    /// samples those look back at.
    static constexpr int history = PeakInterpolator::lookBehind + PeakInterpolator::lookAhead;

    /// Sizes the block maxima for chunks of up to `chunkFrames` samples. May throw std::bad_alloc.
    void prepare(const PeakInterpolator& interpolator, int chunkFrames);

    /// Takes the next `count` samples (at most the chunk size) and interpolates every point whose
    /// samples have arrived; with `last`, the stream has ended and is followed by silence, so every
    /// remaining point is interpolated. `samples` is only read.
    void scan(const float* samples, int count, bool last) noexcept;

    /// Interpolates every point, skipping no stretch: the reference the skipping is checked against.
    void interpolateEveryPoint() noexcept { skipping_ = false; }

    [[nodiscard]] float samplePeak() const noexcept { return samplePeak_; }
    /// The largest magnitude over samples and interpolated points.
    [[nodiscard]] float truePeak() const noexcept { return truePeak_; }

private:
    /// The points at [from, to) of `x`; with `blocks`, the maxima of x's eight-sample blocks from
    /// x[0] on serve the skip's coarse bound, without, it reads the samples themselves.
    [[nodiscard]] float scanNarrow(const float* x, const float* blocks, std::size_t from,
                                   std::size_t to) const noexcept;
    /// The same, compiled for processors with AVX2; every lane does the same arithmetic.
    [[nodiscard]] float scanWide(const float* x, const float* blocks, std::size_t from, std::size_t to) const noexcept;
    [[nodiscard]] float scanPoints(const float* x, const float* blocks, std::size_t from,
                                   std::size_t to) const noexcept {
        return wideLanes_ ? scanWide(x, blocks, from, to) : scanNarrow(x, blocks, from, to);
    }
    /// The largest of `peak` and the magnitudes of x[0, count), writing each eight-sample block's
    /// largest magnitude to `blocks`, compiled for AVX2.
    [[nodiscard]] static float blockMaximaWide(const float* x, std::size_t count, float* blocks, float peak) noexcept;

    bool wideLanes_ = false;
    bool skipping_ = true;

    const PeakInterpolator* interpolator_ = nullptr;
    std::vector<float> blocks_;            // the current chunk's block maxima
    std::array<float, history> recent_{};  // the stream's last samples, silence before it
    int waiting_ = 0;                      // points at the end of `recent_` not yet interpolated
    float samplePeak_ = 0;
    float truePeak_ = 0;
};

}  // namespace morvel::standards
