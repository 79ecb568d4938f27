// SPDX-License-Identifier: MIT
#include "ByteCountFormatter.hpp"

#include <array>
#include <cmath>
#include <cstdio>

namespace falbrin {

namespace {

struct Unit {
    const char* name;
    double size;
    int decimals;
};

constexpr std::array<Unit, 6> units{{
    {"KB", 1e3, 0},
    {"MB", 1e6, 1},
    {"GB", 1e9, 2},
    {"TB", 1e12, 2},
    {"PB", 1e15, 2},
    {"EB", 1e18, 2},
}};

std::string trimmed(std::string number) {
    if (number.find('.') == std::string::npos) {
        return number;
    }
    while (number.back() == '0') {
        number.pop_back();
    }
    if (number.back() == '.') {
        number.pop_back();
    }
    return number;
}

std::string withDecimals(double value, int decimals) {
    std::array<char, 64> text{};
    // Halves round away from zero, as a reader expects ("%.*f" alone would round 2.5 to 2).
    const double scale = std::pow(10.0, decimals);
    const double rounded = std::round(value * scale) / scale;
    const int length = std::snprintf(text.data(), text.size(), "%.*f", decimals, rounded);
    return trimmed(std::string(text.data(), static_cast<std::size_t>(length > 0 ? length : 0)));
}

}  // namespace

std::string formatByteCount(std::int64_t bytes) {
    const bool negative = bytes < 0;
    // Magnitude as unsigned, so that the smallest int64 does not overflow on negation.
    const std::uint64_t magnitude =
        negative ? static_cast<std::uint64_t>(-(bytes + 1)) + 1U : static_cast<std::uint64_t>(bytes);
    const std::string sign = negative ? "-" : "";
    if (magnitude < 1000) {
        return sign + std::to_string(magnitude) + (magnitude == 1 ? " byte" : " bytes");
    }
    const auto value = static_cast<double>(magnitude);
    std::size_t i = 0;
    while (i + 1 < units.size() && value >= units[i + 1].size) {
        ++i;
    }
    std::string number = withDecimals(value / units[i].size, units[i].decimals);
    // 999,999 bytes rounds to "1000 KB"; a reader expects "1 MB" instead.
    if (number == "1000" && i + 1 < units.size()) {
        ++i;
        number = withDecimals(value / units[i].size, units[i].decimals);
    }
    return sign + number + " " + units[i].name;
}

}  // namespace falbrin
