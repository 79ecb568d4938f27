// SPDX-License-Identifier: MIT
#pragma once

namespace morvel::loudness {

/// One biquad section in transposed direct form II; a0 is normalised to 1.
struct BiquadCoefficients {
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
};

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

/// The radar's K-weighting pre-filter: a high shelf (about +4 dB above 1.5 kHz) followed by a 38 Hz high
/// pass, both in audio-cookbook form and recomputed for each sample rate.
struct KWeighting {
    BiquadCoefficients shelf;
    BiquadCoefficients highPass;

    [[nodiscard]] static KWeighting forRate(double sampleRate) noexcept;

    /// The design values behind `forRate`.
    static const KWeightingDesign design;
};

/// The memories of one slot's two sections.
struct SlotFilter {
    double shelfZ1 = 0, shelfZ2 = 0;
    double passZ1 = 0, passZ2 = 0;
};

/// Runs x through both sections, updating the memories; returns the weighted sample.
[[nodiscard]] inline double kWeight(const KWeighting& k, SlotFilter& m, double x) noexcept {
    const double y = k.shelf.b0 * x + m.shelfZ1;
    m.shelfZ1 = k.shelf.b1 * x - k.shelf.a1 * y + m.shelfZ2;
    m.shelfZ2 = k.shelf.b2 * x - k.shelf.a2 * y;
    const double v = k.highPass.b0 * y + m.passZ1;
    m.passZ1 = k.highPass.b1 * y - k.highPass.a1 * v + m.passZ2;
    m.passZ2 = k.highPass.b2 * y - k.highPass.a2 * v;
    return v;
}

}  // namespace morvel::loudness
