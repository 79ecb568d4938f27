// SPDX-License-Identifier: MIT
#include "KWeighting.hpp"

#include <cmath>

namespace morvel::loudness {

namespace {

// The radar's K-weighting is its own cookbook approximation of the BS.1770 curve, fixed by the
// radar's design and kept as it always was so its readings stay comparable from release to release
// (the standards meter uses the exact BS.1770 filter instead, Bs1770Weighting).
//
// High shelf: the BS.1770 pre-filter lifts high frequencies by about 4 dB with its half-gain point
// near 1.5 kHz; the radar places a cookbook shelf there, slope 0.99 (just under the steepest
// monotonic cookbook shelf, S = 1).
constexpr double shelfCornerHz = 1490;
constexpr double shelfGainDb = 4.04;
constexpr double shelfSlope = 0.99;
// The three folded into the literals the filters have always been computed with (checked against
// the plain formulas in the engine's tests): A = 10^(gain / 40), 2 pi f, and 2 sqrt(A) alpha / sin w
// = sqrt(A) sqrt((A + 1/A)(1/S - 1) + 2).
constexpr double shelfA = 1.2618275345906707;
constexpr double shelfAngularCorner = 9361.946107697584;
constexpr double shelfQOverSine = 1.5968215290749344;

// High pass: the BS.1770 RLB curve is a second-order high pass near 38 Hz with Q about 0.5; the radar
// uses a cookbook high pass at those round values. 2 pi f folded as above.
constexpr double highPassCornerHz = 38;
constexpr double highPassQ = 0.5;
constexpr double highPassAngularCorner = 238.76104167282426;

}  // namespace

const KWeightingDesign KWeighting::design{shelfCornerHz,    shelfGainDb,        shelfSlope,
                                          shelfA,           shelfAngularCorner, shelfQOverSine,
                                          highPassCornerHz, highPassQ,          highPassAngularCorner};

dsp::KCoefficients KWeighting::forRate(double sampleRate) noexcept {
    dsp::KCoefficients k;
    {
        constexpr double A = shelfA;
        const double w = shelfAngularCorner / sampleRate;
        const double s = std::sin(w);
        const double c = std::cos(w);
        const double q = shelfQOverSine * s;  // 2 sqrt(A) alpha for this slope
        const double a0 = (A + 1) - (A - 1) * c + q;
        k.shelf.b0 = A * ((A + 1) + (A - 1) * c + q) / a0;
        k.shelf.b1 = -2 * A * ((A - 1) + (A + 1) * c) / a0;
        k.shelf.b2 = A * ((A + 1) + (A - 1) * c - q) / a0;
        k.shelf.a1 = 2 * ((A - 1) - (A + 1) * c) / a0;
        k.shelf.a2 = ((A + 1) - (A - 1) * c - q) / a0;
    }
    {
        const double w = highPassAngularCorner / sampleRate;
        const double s = std::sin(w);
        const double c = std::cos(w);
        const double alpha = s;  // sin w / (2 Q) with Q = 0.5
        k.highPass.b0 = (1 + c) / (2 * (1 + alpha));
        k.highPass.b1 = -(1 + c) / (1 + alpha);
        k.highPass.b2 = k.highPass.b0;
        k.highPass.a1 = -2 * c / (1 + alpha);
        k.highPass.a2 = (1 - alpha) / (1 + alpha);
    }
    return k;
}

}  // namespace morvel::loudness
