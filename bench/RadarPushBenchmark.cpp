// SPDX-License-Identifier: MIT
// Cost of FalbrinRadarPush per frame for each sample format, on 5.1 noise pushed in reader-sized
// blocks of 16384 frames.
#include <benchmark/benchmark.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "tovra/FalbrinRadar.h"

namespace {

constexpr int blockFrames = 16384;
constexpr int blocks = 64;  // about 22 s of 48 kHz audio per engine
constexpr int map[6] = {0, 1, 2, 3, 4, 5};

std::vector<unsigned char> noise(int bytes, bool isFloat, bool bigEndian) {
    std::mt19937 random(42);
    std::normal_distribution<double> gauss(0.0, 0.1);
    std::vector<unsigned char> out;
    out.reserve(static_cast<std::size_t>(blockFrames) * 6 * static_cast<std::size_t>(bytes));
    for (int i = 0; i < blockFrames * 6; ++i) {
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

}  // namespace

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
