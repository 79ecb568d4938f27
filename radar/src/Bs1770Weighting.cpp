// SPDX-License-Identifier: MIT
#include "Bs1770Weighting.hpp"

#include <cmath>
#include <numbers>

namespace morvel::standards {

namespace {

/// Pass-band gain of the bilinear high pass with numerator 1, -2, 1 at `rate`.
double highPassNumeratorGain(double rate) noexcept {
    const double K = std::tan(std::numbers::pi * Bs1770Prototype::highPassCornerHz / rate);
    return 1 + K / Bs1770Prototype::highPassQ + K * K;
}

}  // namespace

dsp::KCoefficients bs1770Weighting(double sampleRate) noexcept {
    dsp::KCoefficients k;
    {
        using P = Bs1770Prototype;
        const double K = std::tan(std::numbers::pi * P::shelfCornerHz / sampleRate);
        const double Vh = std::pow(10.0, P::shelfGainDb / 20);
        const double Vb = std::pow(Vh, P::shelfMidExponent);
        const double a0 = 1 + K / P::shelfQ + K * K;
        k.shelf.b0 = (Vh + Vb * K / P::shelfQ + K * K) / a0;
        k.shelf.b1 = 2 * (K * K - Vh) / a0;
        k.shelf.b2 = (Vh - Vb * K / P::shelfQ + K * K) / a0;
        k.shelf.a1 = 2 * (K * K - 1) / a0;
        k.shelf.a2 = (1 - K / P::shelfQ + K * K) / a0;
    }
    {
        using P = Bs1770Prototype;
        const double K = std::tan(std::numbers::pi * P::highPassCornerHz / sampleRate);
        const double a0 = 1 + K / P::highPassQ + K * K;
        // The same pass-band gain as the tabulated 48 kHz filter: g / a0 with g = its 1 + K/Q + K^2.
        const double g = highPassNumeratorGain(P::referenceRate) / a0;
        k.highPass.b0 = g;
        k.highPass.b1 = -2 * g;
        k.highPass.b2 = g;
        k.highPass.a1 = 2 * (K * K - 1) / a0;
        k.highPass.a2 = (1 - K / P::highPassQ + K * K) / a0;
    }
    return k;
}

}  // namespace morvel::standards
