// SPDX-License-Identifier: MIT
// Cost of FalbrinRadarPush per frame for each sample format, on 5.1 noise pushed in reader-sized
// blocks of 16384 frames; the same per layout (stereo, 5.1, 7.1); and the standards meter with its
// radar attached, as FileRadar::analyse runs it, per layout on one and two threads (5.1 on eight too),
// without and with the loudness log: wall time per minute of 48 kHz 24-bit noise.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "tovra/FalbrinRadar.h"

namespace {

constexpr int blockFrames = 16384;
constexpr int blocks = 64;  // about 22 s of 48 kHz audio per engine
constexpr int map[6] = {0, 1, 2, 3, 4, 5};

std::vector<unsigned char> noise(int bytes, bool isFloat, bool bigEndian, int channels = 6,
                                 long long frames = blockFrames) {
    std::mt19937 random(42);
    std::normal_distribution<double> gauss(0.0, 0.1);
    std::vector<unsigned char> out;
    const auto samples = static_cast<std::size_t>(frames) * static_cast<std::size_t>(channels);
    out.reserve(samples * static_cast<std::size_t>(bytes));
    for (std::size_t i = 0; i < samples; ++i) {
        const double s = std::fmax(-1.0, std::fmin(gauss(random), 0.999));
        std::uint64_t word = 0;
        if (isFloat && bytes == 4) {
            word = std::bit_cast<std::uint32_t>(static_cast<float>(s));
        } else if (isFloat) {
            word = std::bit_cast<std::uint64_t>(s);
        } else {
            word = static_cast<std::uint64_t>(static_cast<std::int64_t>(std::ldexp(s, 8 * bytes - 1)));
        }
        for (int b = 0; b < bytes; ++b) {
            const int shift = bigEndian ? 8 * (bytes - 1 - b) : 8 * b;
            out.push_back(static_cast<unsigned char>(word >> shift));
        }
    }
    return out;
}

void push(benchmark::State& state, int bytes, bool isFloat, bool bigEndian) {
    const std::vector<unsigned char> block = noise(bytes, isFloat, bigEndian);
    for (auto _ : state) {
        FalbrinRadar* radar = FalbrinRadarCreate(48000, static_cast<long long>(blockFrames) * blocks, map);
        for (int i = 0; i < blocks; ++i) {
            benchmark::DoNotOptimize(FalbrinRadarPush(radar, block.data(), blockFrames, bytes, isFloat, bigEndian));
        }
        float columns[360];
        FalbrinRadarResult result;
        FalbrinRadarFinish(radar, columns, &result);
        benchmark::DoNotOptimize(result);
        FalbrinRadarDestroy(radar);
    }
    const double frames = static_cast<double>(state.iterations()) * blockFrames * blocks;
    // Shown with an SI prefix: "13.1n" is 13.1 ns per frame.
    state.counters["seconds_per_frame"] =
        benchmark::Counter(frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetItemsProcessed(static_cast<std::int64_t>(frames));
}

struct BenchLayout {
    const char* name;
    int channels;
    std::array<int, 8> map;
    std::array<int, 8> roles;
};

constexpr int F = FalbrinRoleFront, S = FalbrinRoleSurround, B = FalbrinRoleRear, LFE = FalbrinRoleLfe;
constexpr std::array<BenchLayout, 3> layouts{{
    {"stereo", 2, {0, 1}, {F, F}},
    {"5.1", 6, {0, 1, 2, 3, 4, 5}, {F, F, F, LFE, S, S}},
    {"7.1", 8, {0, 1, 2, 3, 4, 5, 6, 7}, {F, F, F, LFE, S, S, B, B}},
}};

void pushLayout(benchmark::State& state) {
    const BenchLayout& layout = layouts[static_cast<std::size_t>(state.range(0))];
    const std::vector<unsigned char> block = noise(3, false, false, layout.channels);
    for (auto _ : state) {
        FalbrinRadar* radar = FalbrinRadarCreateLayout(48000, static_cast<long long>(blockFrames) * blocks,
                                                       layout.channels, layout.map.data(), layout.roles.data());
        for (int i = 0; i < blocks; ++i) {
            benchmark::DoNotOptimize(FalbrinRadarPush(radar, block.data(), blockFrames, 3, false, false));
        }
        float columns[360];
        FalbrinRadarResult result;
        FalbrinRadarFinish(radar, columns, &result);
        benchmark::DoNotOptimize(result);
        FalbrinRadarDestroy(radar);
    }
    const double frames = static_cast<double>(state.iterations()) * blockFrames * blocks;
    state.counters["seconds_per_frame"] =
        benchmark::Counter(frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetLabel(layout.name);
}

// Ten seconds of distinct noise pushed six times over: a minute of audio per iteration.
constexpr long long sectionFrames = 480000;
constexpr int sections = 6;

void meterLayout(benchmark::State& state) {
    const BenchLayout& layout = layouts[static_cast<std::size_t>(state.range(0))];
    const auto threads = static_cast<int>(state.range(1));
    const bool keepLog = state.range(2) != 0;
    const std::vector<unsigned char> section = noise(3, false, false, layout.channels, sectionFrames);
    const auto frameBytes = static_cast<std::size_t>(3 * layout.channels);
    for (auto _ : state) {
        const long long frames = sectionFrames * sections;
        FalbrinRadar* radar =
            FalbrinRadarCreateLayout(48000, frames, layout.channels, layout.map.data(), layout.roles.data());
        FalbrinMeter* meter = FalbrinMeterCreateLayout(48000, frames, layout.channels, layout.map.data(),
                                                       layout.roles.data(), threads, radar);
        if (keepLog && !FalbrinMeterKeepTimeline(meter)) {
            state.SkipWithError("no memory for the loudness log");
            break;
        }
        for (int i = 0; i < sections; ++i) {
            for (long long at = 0; at < sectionFrames; at += blockFrames) {
                const auto n = static_cast<int>(std::min<long long>(blockFrames, sectionFrames - at));
                benchmark::DoNotOptimize(FalbrinMeterPush(
                    meter, section.data() + static_cast<std::size_t>(at) * frameBytes, n, 3, false, false));
            }
        }
        FalbrinMeterLayoutResult figures;
        FalbrinMeterFinishLayout(meter, &figures);
        FalbrinMeterDestroy(meter);
        float columns[360];
        FalbrinRadarResult result;
        FalbrinRadarFinish(radar, columns, &result);
        benchmark::DoNotOptimize(figures);
        benchmark::DoNotOptimize(result);
        FalbrinRadarDestroy(radar);
    }
    // Shown with an SI prefix: "52m" is 52 ms of wall time per minute of audio.
    state.counters["seconds_per_minute"] = benchmark::Counter(
        static_cast<double>(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetLabel(std::string(layout.name) + ", " + std::to_string(threads) + (threads == 1 ? " thread" : " threads") +
                   (keepLog ? ", loudness log" : ""));
}

}  // namespace

BENCHMARK(pushLayout)->DenseRange(0, static_cast<int>(layouts.size()) - 1)->Unit(benchmark::kMillisecond);
BENCHMARK(meterLayout)
    ->ArgsProduct({{0, 1, 2}, {1, 2}, {0, 1}})
    ->Args({1, 8, 0})  // 5.1 as a file runs it from six cores on
    ->ArgNames({"layout", "threads", "log"})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK_CAPTURE(push, int16le, 2, false, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(push, int16be, 2, false, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(push, int24le, 3, false, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(push, int24be, 3, false, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(push, int32le, 4, false, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(push, int32be, 4, false, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(push, float32le, 4, true, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(push, float32be, 4, true, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(push, float64le, 8, true, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(push, float64be, 8, true, true)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
