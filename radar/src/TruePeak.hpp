// SPDX-License-Identifier: MIT
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <vector>

#include "TickGrid.hpp"

namespace morvel::standards {

/// The interpolation filter of the true-peak measure (ITU-R BS.1770-4 Annex 2): the stream is read
/// `factor` times more densely, each new point a windowed-sinc interpolation of the 24 samples around
/// it. The factor is the smallest whole one that reaches at least 192 kHz and is at least 4 (24x at
/// 8 kHz, 5x at 44.1 kHz, 4x from 48 kHz up). What a grid of points misses of a tone at f, up to
/// cos(pi f / (factor rate)), depends on f relative to the rate, so the rates above 48 kHz keep the
/// grid the standard draws at 48 kHz instead of thinning it towards the samples alone (where a tone
/// at a quarter of 192 kHz with its peaks between samples read 3 dB low, a tone at 0.45 of the rate
/// 0.55 dB low at 4x). The scanner then reads the interpolation 16 times more densely still between
/// the grid's largest point and its two neighbours: a tone up to 0.45 of any rate reads within
/// +0.04/-0.1 dB, what the filter's own response leaves, at the cost of one refinement per new peak.
/// Kaiser window, beta 5: within 0.05 dB of flat up to 0.4 of the sample rate at every phase, and
/// about 0.1 dB down at 0.45, where the Annex's 12 taps per phase leave a few tenths, and images some
/// 56 dB down from 0.6 of the rate, where the Annex's are 40 dB down. Single precision, as the samples
/// are: the sum's rounding is some 1e-6 dB.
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
    static constexpr int smallestFactor = 4;
    /// The largest point is refined at this many times the grid's density: the interpolation misses
    /// a tone's peak there by at most cos(pi / (2 factor subdivision)), 0.003 dB at 4x.
    static constexpr int subdivision = 16;

    /// The smallest factor of at least 4 that lifts `sampleRate` to at least 192 kHz.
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
    /// Taps of the point j / (factor subdivision) of the way from a sample to the next (j = 1 to
    /// factor subdivision - 1), laid out as `phase`'s; j = subdivision p gives phase p's very taps.
    [[nodiscard]] const float* finePhase(int j) const noexcept {
        return fine_.data() + static_cast<std::size_t>(j - 1) * taps;
    }

private:
    int factor_ = 1;
    std::vector<float> coefficients_;
    double gainBound_ = 1;
    double tailBound_ = 0;
    std::vector<float> fine_;
};

/// One channel's sample peak and true peak over a whole stream, fed in chunks of decoded samples
/// that it reads where they lie. Stretches whose every interpolated point provably stays below the
/// peak found so far are not interpolated: first by the largest sample a stretch reads (taken from
/// the maxima of eight-sample blocks), then by the sums of the central taps alone. The grid's largest
/// point is exact, so this changes no result, only the time. The true peak is that point refined, the
/// largest interpolation at every subdivision between its neighbours on the grid; of equal largest
/// points the first in the stream's order is refined, so the reading does not depend on how the
/// stream was cut into chunks or whether stretches were skipped. Only the lobe the grid found largest
/// is refined: a burst whose level changes within a few samples can still peak in a lobe the grid
/// missed by more, never by more than the grid alone would.
///
/// With `keepTicks`, it also keeps the largest point of each 100 ms step (a point between samples n
/// and n + 1 counts in n's step): the same skips, each against its step's largest point so far
/// instead of the stream's, so every step's figure is exact too, and the refined peak raises its own
/// step's.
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

    /// Keeps each step's largest point over `grid`'s steps; call after `prepare`, before the first
    /// scan. May throw std::bad_alloc.
    void keepTicks(const TickGrid& grid) {
        grid_ = grid;
        ticks_.assign(static_cast<std::size_t>(grid.count()), 0.0f);
        tickSamples_.assign(static_cast<std::size_t>(grid.count()), 0.0f);
    }

    [[nodiscard]] float samplePeak() const noexcept { return samplePeak_; }
    /// The largest magnitude over samples and interpolated points.
    [[nodiscard]] float gridPeak() const noexcept { return gridPeak_; }
    /// The largest point refined; the grid's peak until the stream has ended.
    [[nodiscard]] float truePeak() const noexcept { return std::max(gridPeak_, refined_); }
    /// Where the true peak lies, in `finePerSample()`ths of a sample from the stream's first (the
    /// first of equal ones): the refined point once the stream has ended, the grid's before; -1
    /// without a peak.
    [[nodiscard]] long long truePeakPosition() const noexcept {
        return refinedAt_ >= 0 ? refinedAt_ : (position_ < 0 ? -1 : position_ * PeakInterpolator::subdivision);
    }
    [[nodiscard]] long long finePerSample() const noexcept {
        return static_cast<long long>(interpolator_->factor()) * PeakInterpolator::subdivision;
    }
    /// The largest magnitude of each step with `keepTicks` (the refined peak in its own), else none.
    [[nodiscard]] const std::vector<float>& tickPeaks() const noexcept { return ticks_; }
    /// The largest sample magnitude of each step with `keepTicks`: 0 for a step of digital silence.
    [[nodiscard]] const std::vector<float>& tickSamplePeaks() const noexcept { return tickSamples_; }

private:
    /// The largest of the grid's peak and the points at [from, to) of `x`; with `blocks`, the maxima
    /// of x's eight-sample blocks from x[0] on serve the skip's coarse bound, without, it reads the
    /// samples themselves. `atPeak` becomes the start of a stretch holding the first point equal to
    /// the result, which raised the peak or, with `WatchTies`, may only equal it; it stays as it is
    /// without one.
    template <bool WatchTies>
    [[nodiscard]] float scanNarrow(const float* x, const float* blocks, std::size_t from, std::size_t to, float peak,
                                   std::size_t& atPeak) const noexcept;
    /// The same, compiled for processors with AVX2; every lane does the same arithmetic.
    template <bool WatchTies>
    [[nodiscard]] float scanWide(const float* x, const float* blocks, std::size_t from, std::size_t to, float peak,
                                 std::size_t& atPeak) const noexcept;
    /// The chunk being scanned: its samples, their count, the stream position of the first, and
    /// whether the stream ends with it.
    struct Chunk {
        const float* samples;
        std::size_t count;
        long long start;
        bool last;
    };
    /// scanNarrow or scanWide, then the grid's peak raised to the result and, where a point of the
    /// range equals it, the first such point offered as the one to refine. x[0] is the stream's
    /// sample `origin`.
    void scanPoints(const float* x, const float* blocks, std::size_t from, std::size_t to, long long origin,
                    const Chunk& chunk) noexcept;
    /// The same over points of one step, skipping against `tick`, its largest so far, and raising
    /// it; against the grid's peak without one.
    void scanStep(const float* x, const float* blocks, std::size_t from, std::size_t to, long long origin,
                  const Chunk& chunk, float* tick) noexcept;
    /// Makes the point at grid position `position` (sample times factor plus phase) of magnitude
    /// `value` the one to refine, if it is larger than the present one or as large and earlier, and
    /// gathers the samples around it.
    void offer(float value, long long position, const Chunk& chunk) noexcept;
    /// Copies the samples the refinement reads that the chunk, or those kept before it, hold.
    void gather(const Chunk& chunk) noexcept;
    /// The refined magnitude of the point at `position_` from its complete window, and where the
    /// first point of it lies, in subdivisions from the stream's start.
    [[nodiscard]] float refine(long long& at) const noexcept;
    /// The start of the first group of eight points of [from, to) holding one as large as the grid's
    /// peak, or `to`; compiled without and with AVX2, as the scans are.
    [[nodiscard]] std::size_t groupNarrow(const float* x, std::size_t from, std::size_t to) const noexcept;
    [[nodiscard]] std::size_t groupWide(const float* x, std::size_t from, std::size_t to) const noexcept;
    /// The largest of `peak` and the magnitudes of x[0, count), writing each eight-sample block's
    /// largest magnitude to `blocks`, compiled for AVX2.
    [[nodiscard]] static float blockMaximaWide(const float* x, std::size_t count, float* blocks, float peak) noexcept;

    bool wideLanes_ = false;
    bool skipping_ = true;

    const PeakInterpolator* interpolator_ = nullptr;
    std::vector<float> blocks_;            // the current chunk's block maxima
    std::array<float, history> recent_{};  // the stream's last samples, silence before it
    int waiting_ = 0;                      // points at the end of `recent_` not yet interpolated
    long long frames_ = 0;                 // samples before the next chunk
    float samplePeak_ = 0;
    float gridPeak_ = 0;

    // The point refined: its grid position (-1: none yet), its magnitude, the samples x[n - 12] to
    // x[n + 12] around its sample n (the points on either side of n read them all) as far as they have
    // arrived, and its refined magnitude.
    static constexpr int window = PeakInterpolator::taps + 1;
    long long position_ = -1;
    float candidate_ = 0;
    std::array<float, window> window_{};
    int gathered_ = 0;
    float refined_ = 0;
    long long refinedAt_ = -1;  // in subdivisions; -1 until refined

    TickGrid grid_;
    std::vector<float> ticks_;        // each step's largest magnitude, with keepTicks
    std::vector<float> tickSamples_;  // each step's largest sample magnitude
};

}  // namespace morvel::standards
