// SPDX-License-Identifier: MIT
#pragma once

// Debian's libebur128 as an independent reference meter for the cross-checks.

#include <ebur128.h>

#include <cmath>
#include <memory>
#include <vector>

#include "RadarTestSupport.hpp"

namespace radartest {

struct Ebur128Figures {
    double integrated = NAN;
    double range = NAN;
};

/// Integrated loudness and loudness range of the programme, by libebur128; NaN where it fails.
inline Ebur128Figures ebur128Figures(const Programme& p) {
    struct Deleter {
        void operator()(ebur128_state* state) const noexcept { ebur128_destroy(&state); }
    };
    const std::unique_ptr<ebur128_state, Deleter> state(
        ebur128_init(6, static_cast<unsigned long>(p.rate), EBUR128_MODE_I | EBUR128_MODE_LRA));
    if (!state) {
        return {};
    }
    // Its default 5.1 map is ours: L R C, LFE unused, LS RS with +1.5 dB.
    const int roles[6] = {EBUR128_LEFT,   EBUR128_RIGHT,         EBUR128_CENTER,
                          EBUR128_UNUSED, EBUR128_LEFT_SURROUND, EBUR128_RIGHT_SURROUND};
    for (unsigned c = 0; c < 6; ++c) {
        ebur128_set_channel(state.get(), c, roles[c]);
    }
    if (ebur128_add_frames_float(state.get(), p.samples.data(), static_cast<std::size_t>(p.frames())) !=
        EBUR128_SUCCESS) {
        return {};
    }
    Ebur128Figures figures;
    if (ebur128_loudness_global(state.get(), &figures.integrated) != EBUR128_SUCCESS) {
        figures.integrated = NAN;
    }
    if (ebur128_loudness_range(state.get(), &figures.range) != EBUR128_SUCCESS) {
        figures.range = NAN;
    }
    return figures;
}

/// Integrated loudness of interleaved frames of `types.size()` channels at `rate`, by libebur128,
/// frame position c measured as its channel type `types[c]`; NaN where it fails.
inline double ebur128Integrated(const std::vector<float>& samples, double rate, const std::vector<int>& types) {
    struct Deleter {
        void operator()(ebur128_state* state) const noexcept { ebur128_destroy(&state); }
    };
    const auto channels = static_cast<unsigned>(types.size());
    const std::unique_ptr<ebur128_state, Deleter> state(
        ebur128_init(channels, static_cast<unsigned long>(rate), EBUR128_MODE_I));
    if (!state) {
        return NAN;
    }
    for (unsigned c = 0; c < channels; ++c) {
        if (ebur128_set_channel(state.get(), c, types[c]) != EBUR128_SUCCESS) {
            return NAN;
        }
    }
    double integrated = NAN;
    if (ebur128_add_frames_float(state.get(), samples.data(), samples.size() / channels) != EBUR128_SUCCESS ||
        ebur128_loudness_global(state.get(), &integrated) != EBUR128_SUCCESS) {
        return NAN;
    }
    return integrated;
}

}  // namespace radartest
