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
/// A window's sum slides one frame at a time, but never as one running sum over the stream, which
/// would carry every rounding error of the hours before it. The stream is cut into fixed blocks of
/// B = `blockFrames`, and the sum of the window [s, t] is taken as
///     (D + In) - Out,
/// where In sums the frames of t's block up to t, Out the frames of s's block before s (both
/// restarted from zero at every block boundary), and D is the sum of the whole blocks from s's
/// block up to t's, formed anew from the stored block sums whenever either end enters a block. All
/// terms are nonnegative; In and Out sum at most B of them, D at most N / B + 2 block sums, so
/// D + In + Out is off by at most (B + N / B + 4) u of itself (u = 2^-53, to first order). D + In
/// + Out is at most twice the power of the frames from s's block start to t, fewer than N + B,
/// which three complete windows of the stream cover. Every window's sum is thus off by less than
/// 6 (B + N / B + 4) u times the loudest sum: with B = 4096 and N up to 3 s at 384 kHz, below
/// 3e-12 of it, so the maximum is the exact one to within 2e-11 LU, however long the stream. With
/// every frame power zero, every sum is exactly zero.
///
/// The frames go through one at a time in stream order, so the figures do not depend on how the
/// stream is cut into calls.
class LoudestWindow {
public:
    static constexpr int blockShift = 12;
    static constexpr long long blockFrames = 1LL << blockShift;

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

    [[nodiscard]] Loudest momentary() const noexcept { return windows_[0].loudest; }
    [[nodiscard]] Loudest shortTerm() const noexcept { return windows_[1].loudest; }
    [[nodiscard]] long long momentaryLength() const noexcept { return windows_[0].length; }
    [[nodiscard]] long long shortTermLength() const noexcept { return windows_[1].length; }

private:
    struct Window {
        long long length = 0;
        std::size_t leaving = 0;  // the history slot of the frame before the window's first
        double out = 0;           // the window start's block, up to the window's first frame
        double blocks = 0;        // D: the whole blocks from the start's block to the newest frame's
        Loudest loudest;
    };

    /// The sum of the stored whole-block sums from block `first` up to, not including, `end`.
    [[nodiscard]] double blockSum(long long first, long long end) const noexcept;
    /// Slides the history and the first `Complete` windows over `run` frames that cross no boundary.
    template <int Complete>
    void slide(const double* power, long long run) noexcept;
    /// At frame `frames_` (the next to come): restarts the sums of whatever enters a block there.
    void crossBoundaries() noexcept;

    std::vector<double> history_;      // the newest frame powers, as a ring of the longer window and one
    std::vector<double> blockSums_;    // the newest whole blocks' sums, as a ring
    std::array<Window, 2> windows_{};  // momentary, short-term
    std::size_t newest_ = 0;           // the history slot the next frame goes to
    long long frames_ = 0;             // frames taken
    double in_ = 0;                    // the newest frame's block so far
};

}  // namespace morvel::standards
