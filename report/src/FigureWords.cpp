// SPDX-License-Identifier: MIT
#include "falbrin/report/FigureWords.hpp"

#include <cmath>
#include <cstdio>

namespace falbrin::report {

// Prints a length in seconds as minutes, seconds and milliseconds, with hours in front from 3600 s
// on, or as a dash when it is absent, not finite, negative or above 1e12.
std::string lengthText(std::optional<double> seconds) {
    if (!seconds || !std::isfinite(*seconds) || *seconds < 0 || *seconds > 1e12) {
        return "—";
    }
    // Rounding to milliseconds comes before the split into fields, so 59.9996 s carries over to
    // 01:00.000 instead of showing 1000 ms.
    const auto millis = static_cast<long long>(std::llround(*seconds * 1000));
    const long long whole = millis / 1000;
    char text[48];
    if (whole < 3600) {
        std::snprintf(text, sizeof text, "%02lld:%02lld.%03lld", whole / 60, whole % 60, millis % 1000);
    } else {
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld.%03lld", whole / 3600, whole / 60 % 60, whole % 60,
                      millis % 1000);
    }
    return text;
}

}  // namespace falbrin::report
