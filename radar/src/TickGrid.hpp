// SPDX-License-Identifier: MIT
#pragma once

#include <algorithm>
#include <cmath>

namespace morvel::standards {

/// The 100 ms steps of a stream, the meter's segments: step k covers the frames from
/// floor(k fs / 10) up to floor((k + 1) fs / 10), and a last, shorter step ends with the stream
/// where the stream does not end on a segment's end.
class TickGrid {
public:
    TickGrid() = default;
    TickGrid(double sampleRate, long long frames) noexcept : rate_(sampleRate), frames_(frames) {
        auto whole = static_cast<long long>(std::floor(static_cast<double>(frames) * 10 / sampleRate));
        while (whole > 0 && boundary(whole) > frames) {
            --whole;
        }
        while (boundary(whole + 1) <= frames) {
            ++whole;
        }
        complete_ = whole;
        count_ = whole + (boundary(whole) < frames ? 1 : 0);
    }

    /// Steps, the last partial one included.
    [[nodiscard]] long long count() const noexcept { return count_; }
    /// Steps that end on a segment's end.
    [[nodiscard]] long long complete() const noexcept { return complete_; }
    /// The frame after step k's last: floor(j fs / 10) as the meter's segments end, or the stream's end.
    [[nodiscard]] long long end(long long k) const noexcept { return std::min(frames_, boundary(k + 1)); }
    /// The step holding `frame` (0 to frames - 1).
    [[nodiscard]] long long of(long long frame) const noexcept {
        auto k = std::min(static_cast<long long>(std::floor(static_cast<double>(frame) * 10 / rate_)), count_ - 1);
        while (k > 0 && boundary(k) > frame) {
            --k;
        }
        while (k + 1 < count_ && end(k) <= frame) {
            ++k;
        }
        return k;
    }

private:
    /// The first frame of step k, written as the meter writes its segments' ends.
    [[nodiscard]] long long boundary(long long k) const noexcept {
        return static_cast<long long>(std::floor(static_cast<double>(k) * rate_ / 10));
    }

    double rate_ = 48000;
    long long frames_ = 0;
    long long complete_ = 0;
    long long count_ = 0;
};

}  // namespace morvel::standards
