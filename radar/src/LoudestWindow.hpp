// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace morvel::standards {

/// The loudest 400 ms block and 3 s window of a stream at every start frame, not only on the
/// 100 ms grid: the largest sum of N consecutive frame powers, and the first frame of the first
/// window to reach it.
///
/// A window's sum is never kept as one running sum over the stream, which would carry every
/// rounding error of the hours before it. The stream is cut into fixed blocks of B = `blockFrames`;
/// R(f) sums the frame powers of f's block up to f (restarted from zero at every block), and is
/// kept for the last frames. The frames after l up to t sum to
///     E(l, t) = (D + R(t)) - R(l),
/// D the sum of the stored sums of the whole blocks from l's block up to t's (R(-1) = 0 before the
/// stream). All terms are nonnegative; R sums at most B of them, D at most N / B + 2 block sums, so
/// D + R(t) + R(l) is off by at most (B + N / B + 4) u of itself (u = 2^-53, to first order), and
/// it is at most twice E(l', t), l' the frame before l's block. For a window (t - l = N) those
/// frames, fewer than N + B, lie within three complete windows of the stream: every window's sum
/// is off by less than 6 (B + N / B + 4) u times the loudest sum, with B = 4096 and N up to 3 s at
/// 384 kHz below 3e-12 of it, however long the stream. With every frame power zero, every sum is
/// exactly zero.
///
/// Most windows need no sum of their own: the windows ending in a hop of H frames all lie within
/// the frames from H - 1 before the first one's start to the last one's end, so E over those bounds
/// all of them, and a hop whose bound lies below the loudest sum so far by a margin of 1e-9 of it
/// is passed over. The bound's rounding is relative to fewer than N + H + B frames, which four
/// windows ending by the hop's end cover, each either measured before (so not above the loudest so
/// far) or in the hop (so not above the bound): it is below 5e-12 of the larger of the loudest so
/// far and the bound. So a hop holding a window louder than the loudest so far is never passed
/// over, and the maximum is the one of every window's sum, as if each had been measured.
///
/// Everything is worked out hop by hop of the stream, at the same frames whatever the calls, so
/// the figures do not depend on how the stream is cut into calls.
class LoudestWindow {
public:
    static constexpr int blockShift = 12;
    static constexpr long long blockFrames = 1LL << blockShift;
    static constexpr long long hopFrames = 32;  // divides blockFrames

    /// The loudest window of one length: its sum of frame powers (0 when there is none, or all are
    /// silent) and its first frame (-1 then).
    struct Loudest {
        double sum = 0;
        long long start = -1;
    };

    /// Sizes the history for windows of `momentary` and `shortTerm` frames (`shortTerm` the longer).
    /// May throw std::bad_alloc.
    void prepare(long long momentary, long long shortTerm);

    /// Takes the next `count` frame powers.
    void add(const double* power, long long count) noexcept;
    /// After the stream's last frame: measures the windows ending in its last, partial hop.
    void end() noexcept;

    [[nodiscard]] Loudest momentary() const noexcept { return windows_[0].loudest; }
    [[nodiscard]] Loudest shortTerm() const noexcept { return windows_[1].loudest; }
    [[nodiscard]] long long momentaryLength() const noexcept { return windows_[0].length; }
    [[nodiscard]] long long shortTermLength() const noexcept { return windows_[1].length; }

private:
    struct Window {
        long long length = 0;
        Loudest loudest;
    };

    /// D for frames after `l` up to `t`, from the block sums; the last one formed is kept, since
    /// consecutive calls mostly ask for the same blocks.
    struct Blocks {
        long long first = -1;
        long long end = -1;
        double sum = 0;
    };
    [[nodiscard]] double blocks(Blocks& cache, long long l, long long t) const noexcept;
    [[nodiscard]] double r(long long frame) const noexcept;
    [[nodiscard]] double sum(Blocks& cache, long long l, long long t) const noexcept {
        return (blocks(cache, l, t) + r(t)) - r(l);
    }
    /// Measures the windows ending at frames `first` to `last` of the stream.
    void measure(long long first, long long last) noexcept;

    std::vector<double> history_;          // R of the newest frames, as a ring of whole hops
    std::vector<double> blockSums_;        // the newest whole blocks' sums, as a ring
    std::array<Window, 2> windows_{};      // momentary, short-term
    std::array<Blocks, 2> boundBlocks_{};  // per window: for the hops' bounds
    std::array<Blocks, 2> sumBlocks_{};    // per window: for the windows' own sums
    long long frames_ = 0;                 // frames taken
    long long nextSlot_ = 0;               // the history slot of the next frame
    long long measured_ = 0;               // frames up to which the windows ending there are measured
    std::array<double, 2> partial_{};      // R of the newest frame's block so far: its even frames, its odd ones
};

}  // namespace morvel::standards
