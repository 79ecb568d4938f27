// SPDX-License-Identifier: MIT
// Times the whole-file analysis of one file, as bench/standards_vs_ebur128.sh runs it: the radar
// with the standards meter on N threads (FileRadar::analyse), the same with the true peak
// interpolating every point instead of skipping the stretches that cannot hold the peak (the meter
// driven directly, as FileRadar::analyse drives it), or the radar alone on the calling thread as
// before the meter (every block straight into FalbrinRadarPush). Prints the figures and the wall
// time of the analysis, reading included.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <string>

#include "StandardsMeter.hpp"
#include "falbrin/core/AudioSplitter.hpp"
#include "falbrin/core/FileRadar.hpp"

namespace {

using Clock = std::chrono::steady_clock;

struct RadarDeleter {
    void operator()(FalbrinRadar* radar) const noexcept { FalbrinRadarDestroy(radar); }
};
struct MeterDeleter {
    void operator()(FalbrinMeter* meter) const noexcept { FalbrinMeterDestroy(meter); }
};

double value(const std::optional<float>& v) { return v ? static_cast<double>(*v) : NAN; }

int radarAlone(const falbrin::AudioDescriptor& d) {
    const int map[6] = {0, 1, 2, 3, 4, 5};
    const auto start = Clock::now();
    const std::unique_ptr<FalbrinRadar, RadarDeleter> radar(
        FalbrinRadarCreate(d.sampleRate, static_cast<long long>(d.frames), map));
    if (!radar) {
        return 1;
    }
    d.readPCMBlocks([&](const std::uint8_t* data, int frames, bool bigEndian) {
        if (!FalbrinRadarPush(radar.get(), data, frames, d.bytesPerSample, d.isFloat, bigEndian)) {
            throw std::runtime_error("refused block");
        }
    });
    float columns[360];
    FalbrinRadarResult result{};
    if (!FalbrinRadarFinish(radar.get(), columns, &result)) {
        return 1;
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("radar alone: integrated %.2f LUFS, range %.2f LU; %.3f s\n", static_cast<double>(result.integrated),
                static_cast<double>(result.range), seconds);
    return 0;
}

int everyPoint(const falbrin::AudioDescriptor& d, int threads) {
    const int map[6] = {0, 1, 2, 3, 4, 5};
    const auto start = Clock::now();
    const auto frames = static_cast<long long>(d.frames);
    const std::unique_ptr<FalbrinRadar, RadarDeleter> radar(FalbrinRadarCreate(d.sampleRate, frames, map));
    const std::unique_ptr<FalbrinMeter, MeterDeleter> meter(
        radar ? FalbrinMeterCreate(d.sampleRate, frames, map, threads, radar.get()) : nullptr);
    if (!meter) {
        return 1;
    }
    meter->interpolateEveryPoint();
    d.readPCMBlocks([&](const std::uint8_t* data, int count, bool bigEndian) {
        if (!FalbrinMeterPush(meter.get(), data, count, d.bytesPerSample, d.isFloat, bigEndian)) {
            throw std::runtime_error("refused block");
        }
    });
    float columns[360];
    FalbrinRadarResult result{};
    FalbrinMeterResult figures{};
    if (!FalbrinMeterFinish(meter.get(), &figures) || !FalbrinRadarFinish(radar.get(), columns, &result)) {
        return 1;
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("every point: true peak %.2f dBTP, sample peak %.2f dBFS\n%d threads: %.3f s\n",
                static_cast<double>(figures.truePeak), static_cast<double>(figures.samplePeak), threads, seconds);
    return 0;
}

int withMeter(const falbrin::AudioDescriptor& d, int threads) {
    const auto start = Clock::now();
    // Without the loudness log, as `falbrin-cli radar` measures without --log and as the peer measures.
    const falbrin::FileRadar r = falbrin::FileRadar::analyse(
        d, falbrin::Channel::smpte(), [] { return false; }, [](int) {}, threads, falbrin::LoudnessLog::skipped);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const auto& s = r.standards;
    std::printf("radar: integrated %.2f LUFS, range %.2f LU\n", value(r.integrated), value(r.range));
    std::printf(
        "meter: integrated %.2f LUFS, range %.2f LU, momentary max %.2f, short-term max %.2f, "
        "true peak %.2f dBTP, sample peak %.2f dBFS\n",
        value(s.integrated), value(s.range), value(s.momentaryMax), value(s.shortTermMax), value(s.truePeak),
        value(s.samplePeak));
    std::printf("true peaks:");
    for (const auto& channel : s.channels) {
        std::printf(" %s %.2f", std::string(channel.channel.rawValue()).c_str(), value(channel.truePeak));
    }
    std::printf("\n%d threads: %.3f s\n", threads, seconds);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: analysis-timing FILE [--threads N [--every-point] | --radar-alone]\n");
        return 2;
    }
    try {
        const falbrin::AudioDescriptor d = falbrin::AudioSplitter::inspect(argv[1]);
        if (argc >= 3 && std::strcmp(argv[2], "--radar-alone") == 0) {
            return radarAlone(d);
        }
        const int threads = argc >= 4 && std::strcmp(argv[2], "--threads") == 0 ? std::atoi(argv[3]) : 0;
        if (argc >= 5 && std::strcmp(argv[4], "--every-point") == 0) {
            return everyPoint(d, threads > 0 ? threads : 1);
        }
        return withMeter(d, threads);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", argv[1], e.what());
        return 1;
    }
}
