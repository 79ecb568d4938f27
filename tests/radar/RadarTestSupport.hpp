// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

#include "FileMeter.hpp"
#include "tovra/FalbrinRadar.h"

namespace radartest {

constexpr std::array<int, 6> identityMap{0, 1, 2, 3, 4, 5};

struct EngineDeleter {
    void operator()(FalbrinRadar* radar) const noexcept { FalbrinRadarDestroy(radar); }
};
using Engine = std::unique_ptr<FalbrinRadar, EngineDeleter>;

inline Engine makeEngine(double rate, long long frames, const std::array<int, 6>& map = identityMap) {
    return Engine(FalbrinRadarCreate(rate, frames, map.data()));
}

/// Six-channel interleaved float programme, built section by section.
struct Programme {
    double rate = 48000;
    std::vector<float> samples;  // interleaved, six per frame

    [[nodiscard]] long long frames() const { return static_cast<long long>(samples.size() / 6); }

    /// Appends `seconds` of audio; `channel(c, n)` gives channel c's sample at frame n of the section.
    void append(double seconds, const std::function<float(int channel, long long frame)>& channel) {
        const auto count = static_cast<long long>(std::llround(seconds * rate));
        for (long long n = 0; n < count; ++n) {
            for (int c = 0; c < 6; ++c) {
                samples.push_back(channel(c, n));
            }
        }
    }

    /// Appends a sine of `frequency` Hz and `amplitude` on the channels set in `mask` (bit c = slot c).
    void appendSine(double seconds, double frequency, double amplitude, unsigned mask) {
        const double step = 2 * std::numbers::pi * frequency / rate;
        append(seconds, [=](int c, long long n) {
            return (mask >> c) & 1u ? static_cast<float>(amplitude * std::sin(step * static_cast<double>(n))) : 0.0f;
        });
    }

    /// Appends white noise of `amplitude` (uniform) on the channels in `mask`, each its own noise.
    void appendNoise(double seconds, double amplitude, unsigned mask, unsigned seed) {
        std::mt19937 random(seed);
        std::uniform_real_distribution<double> uniform(-1.0, 1.0);
        append(seconds, [&](int c, long long) {
            const double value = uniform(random);
            return (mask >> c) & 1u ? static_cast<float>(amplitude * value) : 0.0f;
        });
    }

    void appendSilence(double seconds) {
        append(seconds, [](int, long long) { return 0.0f; });
    }
};

/// The ten sample formats, with their encoders from float.
struct Format {
    int bytes;
    bool isFloat;
    bool bigEndian;
    const char* name;
};

inline constexpr Format allFormats[] = {
    {2, false, false, "int16le"},  {2, false, true, "int16be"},  {3, false, false, "int24le"},
    {3, false, true, "int24be"},   {4, false, false, "int32le"}, {4, false, true, "int32be"},
    {4, true, false, "float32le"}, {4, true, true, "float32be"}, {8, true, false, "float64le"},
    {8, true, true, "float64be"},
};

inline void putBytes(std::vector<unsigned char>& out, std::uint64_t word, int bytes, bool bigEndian) {
    for (int i = 0; i < bytes; ++i) {
        const int shift = bigEndian ? 8 * (bytes - 1 - i) : 8 * i;
        out.push_back(static_cast<unsigned char>((word >> shift) & 0xFF));
    }
}

inline std::vector<unsigned char> encode(const std::vector<float>& samples, const Format& format) {
    std::vector<unsigned char> out;
    out.reserve(samples.size() * static_cast<std::size_t>(format.bytes));
    for (const float s : samples) {
        if (format.isFloat && format.bytes == 4) {
            putBytes(out, std::bit_cast<std::uint32_t>(s), 4, format.bigEndian);
        } else if (format.isFloat) {
            putBytes(out, std::bit_cast<std::uint64_t>(static_cast<double>(s)), 8, format.bigEndian);
        } else {
            const int bits = 8 * format.bytes;
            const double full = std::ldexp(1.0, bits - 1);
            const double scaled = std::clamp(std::round(static_cast<double>(s) * full), -full, full - 1);
            const auto value = static_cast<std::int64_t>(scaled);
            putBytes(out, static_cast<std::uint64_t>(value), format.bytes, format.bigEndian);
        }
    }
    return out;
}

struct Measurement {
    std::array<float, 360> columns{};
    FalbrinRadarResult result{};
};

/// Pushes `data` (whole frames of `format`) in blocks of `block` frames and finishes.
inline Measurement measure(const std::vector<unsigned char>& data, const Format& format, double rate, long long block,
                           const std::array<int, 6>& map = identityMap) {
    const auto frameBytes = static_cast<std::size_t>(6 * format.bytes);
    const auto frames = static_cast<long long>(data.size() / frameBytes);
    Engine engine = makeEngine(rate, frames, map);
    Measurement m;
    if (!engine) {
        return m;
    }
    for (long long at = 0; at < frames; at += block) {
        const auto n = static_cast<int>(std::min(block, frames - at));
        if (!FalbrinRadarPush(engine.get(), data.data() + static_cast<std::size_t>(at) * frameBytes, n, format.bytes,
                              format.isFloat, format.bigEndian)) {
            return m;
        }
    }
    FalbrinRadarFinish(engine.get(), m.columns.data(), &m.result);
    return m;
}

inline constexpr Format float32le{4, true, false, "float32le"};

inline Measurement measure(const Programme& p, long long block = 16384, const std::array<int, 6>& map = identityMap) {
    return measure(encode(p.samples, float32le), float32le, p.rate, block, map);
}

}  // namespace radartest
