// SPDX-License-Identifier: MIT
#pragma once

#include <memory>
#include <vector>

#include "RadarTestSupport.hpp"
#include "StandardsMeter.hpp"
#include "tovra/FalbrinRadar.h"

namespace metertest {

struct MeterDeleter {
    void operator()(FalbrinMeter* meter) const noexcept { FalbrinMeterDestroy(meter); }
};
using Meter = std::unique_ptr<FalbrinMeter, MeterDeleter>;

struct MeterRun {
    bool ok = false;
    FalbrinMeterResult figures{};
    FalbrinMeterLayoutResult layout{};          // the same figures, with where the maxima lie
    std::vector<FalbrinLoudnessTick> timeline;  // the loudness log
    radartest::Measurement radar{};             // when run with an attached radar
};

/// Pushes `data` (whole frames of `format`) into a meter of `threads` threads in blocks of `block`
/// frames and finishes it, with an attached radar when `withRadar`; with `everyPoint`, the true peak
/// skips no stretch.
inline MeterRun runMeter(const std::vector<unsigned char>& data, const radartest::Format& format, double rate,
                         long long block, int threads, bool withRadar = false,
                         const std::array<int, 6>& map = radartest::identityMap, bool everyPoint = false) {
    const auto frameBytes = static_cast<std::size_t>(6 * format.bytes);
    const auto frames = static_cast<long long>(data.size() / frameBytes);
    MeterRun run;
    radartest::Engine radar = withRadar ? radartest::makeEngine(rate, frames, map) : radartest::Engine();
    const Meter meter(FalbrinMeterCreate(rate, frames, map.data(), threads, radar.get()));
    if (!meter) {
        return run;
    }
    if (everyPoint) {
        meter->interpolateEveryPoint();
    }
    if (!FalbrinMeterKeepTimeline(meter.get())) {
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
    run.ok = FalbrinMeterFinish(meter.get(), &run.figures) && FalbrinMeterFinishLayout(meter.get(), &run.layout) &&
             FalbrinMeterTimeline(meter.get(), run.timeline.data(), static_cast<long long>(run.timeline.size()));
    if (withRadar) {
        run.ok = run.ok && FalbrinRadarFinish(radar.get(), run.radar.columns.data(), &run.radar.result);
    }
    return run;
}

inline MeterRun runMeter(const radartest::Programme& p, int threads = 1, long long block = 16384) {
    return runMeter(radartest::encode(p.samples, radartest::float32le), radartest::float32le, p.rate, block, threads);
}

inline double dbfs(double db) { return std::pow(10.0, db / 20); }

constexpr unsigned L = 1u << 0, R = 1u << 1, C = 1u << 2, LFE = 1u << 3, LS = 1u << 4, RS = 1u << 5;

}  // namespace metertest
