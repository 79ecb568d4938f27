// SPDX-License-Identifier: MIT
#pragma once

// Streams of any channel count for the layout entry points: layouts, programmes of N interleaved
// channels, and runs of the radar and the meter over them.

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "MeterTestSupport.hpp"
#include "RadarTestSupport.hpp"
#include "tovra/FalbrinRadar.h"

namespace layouttest {

constexpr int F = FalbrinRoleFront, S = FalbrinRoleSurround, B = FalbrinRoleRear, LFE = FalbrinRoleLfe;

/// A layout: slot k reads position map[k] of a frame in role roles[k].
struct Layout {
    const char* name;
    std::vector<int> map;
    std::vector<int> roles;

    [[nodiscard]] int channels() const { return static_cast<int>(map.size()); }
    /// The slot that reads position `position`.
    [[nodiscard]] int slotAt(int position) const {
        return static_cast<int>(std::find(map.begin(), map.end(), position) - map.begin());
    }
};

inline const Layout mono{"mono", {0}, {F}};
inline const Layout stereo{"stereo", {0, 1}, {F, F}};
inline const Layout fivePointOne{"fivePointOne", {0, 2, 1, 5, 3, 4}, {F, F, F, LFE, S, S}};
// Slots L R C LFE Lss Rss Lrs Rrs read from a frame in the WAVE order FL FR FC LFE BL BR SL SR.
inline const Layout sevenPointOne{"sevenPointOne", {0, 1, 2, 3, 6, 7, 4, 5}, {F, F, F, LFE, S, S, B, B}};

/// Layouts beyond the usual ones, to prove the generality: three fronts, 5.0, a twelve-channel
/// layout with two LFEs and a shuffled 24-channel one.
inline std::vector<Layout> unusualLayouts() {
    std::vector<Layout> layouts{
        {"threeFronts", {2, 0, 1}, {F, F, F}},
        {"fivePointZero", {4, 3, 2, 1, 0}, {F, F, F, S, S}},
        {"twelve", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, {F, F, F, LFE, S, S, B, B, F, F, B, LFE}},
    };
    Layout wide{"twentyFour", {}, {}};
    for (int k = 0; k < FALBRIN_MAX_CHANNELS; ++k) {
        wide.map.push_back((k * 7 + 3) % FALBRIN_MAX_CHANNELS);  // 7 is prime to 24: a permutation
        wide.roles.push_back(k == 3 || k == 17 ? LFE : (k % 5 == 4 ? S : (k % 5 == 2 ? B : F)));
    }
    layouts.push_back(wide);
    return layouts;
}

/// Interleaved float samples of `channels` channels, built section by section.
struct Stream {
    double rate = 48000;
    int channels = 1;
    std::vector<float> samples;

    [[nodiscard]] long long frames() const { return static_cast<long long>(samples.size()) / channels; }

    /// Appends `seconds`; `sample(position, n)` gives the sample at frame position `position` and
    /// frame n of the section.
    void append(double seconds, const std::function<float(int position, long long n)>& sample) {
        const auto count = static_cast<long long>(std::llround(seconds * rate));
        for (long long n = 0; n < count; ++n) {
            for (int c = 0; c < channels; ++c) {
                samples.push_back(sample(c, n));
            }
        }
    }
};

/// Noise, a tone and silence at levels that differ from channel to channel, so that a slot read
/// from the wrong position or weighed with the wrong weight changes the figures.
inline Stream mixedStream(int channels, double rate, double seconds, unsigned seed) {
    Stream s;
    s.rate = rate;
    s.channels = channels;
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    s.append(seconds * 0.6, [&](int c, long long n) {
        const double t = static_cast<double>(n) / rate;
        const double level = metertest::dbfs(-14 - 1.5 * c + 6 * std::sin(1.3 * t + c));
        return static_cast<float>(level * uniform(random));
    });
    s.append(seconds * 0.15, [](int, long long) { return 0.0f; });
    s.append(seconds * 0.25, [&](int c, long long n) {
        const double step = 2 * 3.141592653589793 * (220.0 + 55.0 * c) / rate;
        return c % 3 == 1 ? 0.0f
                          : static_cast<float>(metertest::dbfs(-9 - c) * std::sin(step * static_cast<double>(n)));
    });
    return s;
}

struct LayoutRun {
    bool ok = false;
    FalbrinMeterLayoutResult figures{};
    std::vector<FalbrinLoudnessTick> timeline;  // the loudness log
    radartest::Measurement radar{};             // when run with an attached radar
};

inline radartest::Engine makeEngine(double rate, long long frames, const Layout& layout) {
    return radartest::Engine(
        FalbrinRadarCreateLayout(rate, frames, layout.channels(), layout.map.data(), layout.roles.data()));
}

/// Pushes `data` (whole frames of `format`) into a meter of `threads` threads in blocks of `block`
/// frames and finishes it, with an attached radar when `withRadar`, keeping the loudness log unless
/// told otherwise.
inline LayoutRun runMeter(const std::vector<unsigned char>& data, const radartest::Format& format, double rate,
                          const Layout& layout, long long block, int threads, bool withRadar,
                          bool keepTimeline = true) {
    const auto frameBytes = static_cast<std::size_t>(layout.channels() * format.bytes);
    const auto frames = static_cast<long long>(data.size() / frameBytes);
    LayoutRun run;
    const radartest::Engine radar = withRadar ? makeEngine(rate, frames, layout) : radartest::Engine();
    if (withRadar && !radar) {
        return run;
    }
    const metertest::Meter meter(FalbrinMeterCreateLayout(rate, frames, layout.channels(), layout.map.data(),
                                                          layout.roles.data(), threads, radar.get()));
    if (!meter || (keepTimeline && !FalbrinMeterKeepTimeline(meter.get()))) {
        return run;
    }
    for (long long at = 0; at < frames; at += block) {
        const auto n = static_cast<int>(std::min(block, frames - at));
        if (!FalbrinMeterPush(meter.get(), data.data() + static_cast<std::size_t>(at) * frameBytes, n, format.bytes,
                              format.isFloat, format.bigEndian)) {
            return run;
        }
    }
    run.timeline.resize(static_cast<std::size_t>(FalbrinMeterTickCount(meter.get())));
    run.ok = FalbrinMeterFinishLayout(meter.get(), &run.figures) &&
             (!keepTimeline ||
              FalbrinMeterTimeline(meter.get(), run.timeline.data(), static_cast<long long>(run.timeline.size())));
    if (withRadar) {
        run.ok = run.ok && FalbrinRadarFinish(radar.get(), run.radar.columns.data(), &run.radar.result);
    }
    return run;
}

inline LayoutRun runMeter(const Stream& s, const Layout& layout, int threads, long long block = 16384,
                          bool withRadar = false) {
    return runMeter(radartest::encode(s.samples, radartest::float32le), radartest::float32le, s.rate, layout, block,
                    threads, withRadar);
}

/// The radar alone, pushed `data` in blocks of `block` frames.
inline radartest::Measurement measure(const std::vector<unsigned char>& data, const radartest::Format& format,
                                      double rate, const Layout& layout, long long block) {
    const auto frameBytes = static_cast<std::size_t>(layout.channels() * format.bytes);
    const auto frames = static_cast<long long>(data.size() / frameBytes);
    const radartest::Engine engine = makeEngine(rate, frames, layout);
    radartest::Measurement m;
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

}  // namespace layouttest
