// SPDX-License-Identifier: MIT
#include "Formatting.hpp"

#include <cmath>
#include <cstdint>

namespace falbrin::app {
namespace {

constexpr double silenceFloor = -100;

// Rounds halves away from zero into a 64-bit integer; nothing when the value does not fit.
std::optional<std::int64_t> roundedUnits(double value) {
    if (!std::isfinite(value)) {
        return std::nullopt;
    }
    const double rounded = std::round(value);
    if (rounded < -9.2e18 || rounded > 9.2e18) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(rounded);
}

}  // namespace

QString durationText(double seconds) {
    const auto ms = roundedUnits(seconds * 1000);
    if (!ms) {
        return QStringLiteral("--:--.---");
    }
    const std::int64_t minutes = *ms / 60000;
    const std::int64_t wholeSeconds = *ms / 1000 - minutes * 60;
    const std::int64_t thousandths = *ms % 1000;
    return QString::asprintf("%02lld:%02lld.%03lld", static_cast<long long>(minutes),
                             static_cast<long long>(wholeSeconds), static_cast<long long>(thousandths));
}

QString radarTime(double seconds, bool precise) {
    const std::int64_t scale = precise ? 1000 : 10;
    const auto units = roundedUnits(seconds * static_cast<double>(scale));
    if (!units) {
        return QStringLiteral("—");
    }
    const long long whole = *units / scale;
    const long long fraction = *units % scale;
    QString text = whole < 3600 ? QString::asprintf("%02lld:%02lld", whole / 60, whole % 60)
                                : QString::asprintf("%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60, whole % 60);
    text += precise ? QString::asprintf(".%03lld", fraction) : QString::asprintf(".%lld", fraction);
    return text;
}

QString sampleRateText(double sampleRate) { return QString::asprintf("%g kHz", sampleRate / 1000); }

QString loudnessFigure(std::optional<float> value) {
    if (!value || std::isnan(*value)) {
        return QStringLiteral("—");
    }
    if (*value <= silenceFloor) {
        return QStringLiteral("≤ −100");
    }
    return QString::asprintf("%.1f", static_cast<double>(*value));
}

QString loudnessWithUnit(std::optional<float> value) {
    if (!value || std::isnan(*value)) {
        return QStringLiteral("—");
    }
    return loudnessFigure(value) + QStringLiteral(" LUFS");
}

}  // namespace falbrin::app
