// SPDX-License-Identifier: MIT
#pragma once

#include "KFilter.hpp"

namespace morvel::loudness {

/// Where the radar's K-weighting comes from: its design values and the folded constants the
/// coefficients are computed with.
struct KWeightingDesign {
    double shelfCornerHz;          // 1490
    double shelfGainDb;            // 4.04
    double shelfSlope;             // 0.99
    double shelfA;                 // 10^(gain / 40)
    double shelfAngularCorner;     // 2 pi 1490
    double shelfQOverSine;         // 2 sqrt(A) alpha / sin w
    double highPassCornerHz;       // 38
    double highPassQ;              // 0.5
    double highPassAngularCorner;  // 2 pi 38
};

/// The radar's K-weighting pre-filter: a high shelf (about +4 dB above 1.5 kHz) followed by a 38 Hz
/// high pass, both in audio-cookbook form and recomputed for each sample rate. (The standards meter
/// uses the BS.1770 design instead, morvel::standards::bs1770Weighting.)
struct KWeighting {
    KWeighting() = delete;

    [[nodiscard]] static dsp::KCoefficients forRate(double sampleRate) noexcept;

    /// The design values behind `forRate`.
    static const KWeightingDesign design;
};

}  // namespace morvel::loudness
