// SPDX-License-Identifier: MIT
#pragma once

#include "KFilter.hpp"

namespace morvel::standards {

/// The K-weighting of ITU-R BS.1770 for any sample rate: its pre-filter (a high shelf) and its RLB
/// high pass, each the bilinear transform of its analog prototype prewarped at the prototype's own
/// corner, so the response is the standard's at every rate, not a 48 kHz table re-used. At 48 kHz
/// the coefficients are those the standard tabulates.
[[nodiscard]] dsp::KCoefficients bs1770Weighting(double sampleRate) noexcept;

/// The analog prototypes: the second-order sections whose bilinear transforms at 48 kHz are the
/// standard's tabulated filters.
struct Bs1770Prototype {
    // Pre-filter: H(s) = (Vh s^2 + Vb (w0/Q) s + w0^2) / (s^2 + (w0/Q) s + w0^2).
    static constexpr double shelfCornerHz = 1681.974450955533;
    static constexpr double shelfGainDb = 3.999843853973347;  // Vh = 10^(gain / 20), the lift above the corner
    static constexpr double shelfQ = 0.7071752369554196;
    static constexpr double shelfMidExponent = 0.4996667741545416;  // Vb = Vh^exponent
    // RLB: H(s) = g s^2 / (s^2 + (w0/Q) s + w0^2).
    static constexpr double highPassCornerHz = 38.13547087602444;
    static constexpr double highPassQ = 0.5003270373238773;
    // g: the tabulated high pass has numerator 1, -2, 1 and so a pass-band gain of 1 + K/Q + K^2
    // (K = tan(pi f0 / 48000)), about +0.043 dB, which the -0.691 dB calibration of the loudness
    // includes; every rate keeps that same pass-band gain. A numerator of 1, -2, 1 at every rate (as
    // libebur128's) would move the gain with the rate, to +0.26 dB at 8 kHz and +0.005 dB at 384 kHz:
    // against the table's response from 20 Hz to 0.45 of the rate (bench/KWeightingRates.cpp) ours
    // is the closer at every rate, largest deviation 0.29 dB at 8 kHz against 0.50, 0.03 at 22.05 kHz
    // against 0.08, 0.008 at 192 kHz against 0.040. What remains below 32 kHz is the shelf's bilinear
    // transform bending towards Nyquist.
    static constexpr double referenceRate = 48000;
};

}  // namespace morvel::standards
