// SPDX-License-Identifier: MIT
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>
#include <vector>

namespace radartest {

/// Band-limited noise per channel (one-pole high-pass at 60 Hz, two one-pole low-passes at 3 kHz),
/// about unit power, each channel its own source; a resampling peer hears nearly all of its energy.
/// The state runs on from one section of a programme to the next.
class BandNoise {
public:
    BandNoise(int channels, double rate, std::uint64_t seed)
        : random_(seed | 1), state_(static_cast<std::size_t>(channels)) {
        low_ = std::exp(-2 * std::numbers::pi * 3000 / rate);
        high_ = std::exp(-2 * std::numbers::pi * 60 / rate);
    }

    double next(int channel) {
        State& s = state_[static_cast<std::size_t>(channel)];
        random_ ^= random_ << 13;
        random_ ^= random_ >> 7;
        random_ ^= random_ << 17;
        const double white = (static_cast<double>(random_ >> 11) * 0x1p-53 * 2 - 1) * std::numbers::sqrt3;
        s.first = (1 - low_) * white + low_ * s.first;
        s.second = (1 - low_) * s.first + low_ * s.second;
        const double out = s.second - s.previous + high_ * s.out;
        s.previous = s.second;
        s.out = out;
        return 3 * out;
    }

private:
    struct State {
        double first = 0, second = 0, previous = 0, out = 0;
    };
    std::uint64_t random_;
    std::vector<State> state_;
    double low_ = 0;
    double high_ = 0;
};

}  // namespace radartest
