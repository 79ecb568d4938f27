// SPDX-License-Identifier: MIT
#include "KWeighting.hpp"

#include <cmath>

namespace morvel::loudness {

KWeighting KWeighting::forRate(double sampleRate) noexcept {
    KWeighting k;
    {
        // High shelf at 1490 Hz, gain 10^(4.04/40), shelf slope 0.99.
        constexpr double A = 1.2618275345906707;
        const double w = 9361.946107697584 / sampleRate;
        const double s = std::sin(w);
        const double c = std::cos(w);
        const double q = 1.5968215290749344 * s;  // 2 sqrt(A) alpha for this slope
        const double a0 = (A + 1) - (A - 1) * c + q;
        k.shelf.b0 = A * ((A + 1) + (A - 1) * c + q) / a0;
        k.shelf.b1 = -2 * A * ((A - 1) + (A + 1) * c) / a0;
        k.shelf.b2 = A * ((A + 1) + (A - 1) * c - q) / a0;
        k.shelf.a1 = 2 * ((A - 1) - (A + 1) * c) / a0;
        k.shelf.a2 = ((A + 1) - (A - 1) * c - q) / a0;
    }
    {
        // High pass at 38 Hz, Q 0.5.
        const double w = 238.76104167282426 / sampleRate;
        const double s = std::sin(w);
        const double c = std::cos(w);
        const double alpha = s;
        k.highPass.b0 = (1 + c) / (2 * (1 + alpha));
        k.highPass.b1 = -(1 + c) / (1 + alpha);
        k.highPass.b2 = k.highPass.b0;
        k.highPass.a1 = -2 * c / (1 + alpha);
        k.highPass.a2 = (1 - alpha) / (1 + alpha);
    }
    return k;
}

}  // namespace morvel::loudness
