// SPDX-License-Identifier: MIT
// Cost of one channel's true peak (PeakScanner) per second of audio at each sample rate, on noise whose
// level steps between loud and quiet every two seconds (the peak found early, most stretches skipped)
// and on noise that rises all along (a new peak in nearly every stretch, little skipped), fed in the
// meter's chunks of 16384 samples; "steps" also keeps each 100 ms step's largest point, as the meter
// does for its loudness log; "every point" interpolates every stretch, the cost the skipping saves.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "TruePeak.hpp"

namespace {

constexpr int chunk = 16384;
constexpr double seconds = 8;

enum class Signal { steppedNoise, risingNoise };
enum class Scan { skipping, steps, everyPoint };

std::vector<float> signal(Signal kind, double rate) {
    std::mt19937 random(42);
    std::normal_distribution<double> gauss(0.0, 1.0);
    std::vector<float> x(static_cast<std::size_t>(seconds * rate));
    double state = 0;
    for (std::size_t n = 0; n < x.size(); ++n) {
        const double t = static_cast<double>(n) / rate;
        // Low-passed noise, most of its energy well below a quarter of the rate, as programme's is.
        state = 0.8 * state + 0.2 * gauss(random);
        const double level = kind == Signal::steppedNoise ? (std::fmod(t, 4.0) < 2 ? 0.5 : 0.05) : 0.02 + 0.1 * t;
        x[n] = static_cast<float>(std::fmax(-1.0, std::fmin(1.0, level * state)));
    }
    return x;
}

void scan(benchmark::State& state, Signal kind, Scan how) {
    const double rate = static_cast<double>(state.range(0));
    const std::vector<float> x = signal(kind, rate);
    morvel::standards::PeakInterpolator interpolator;
    interpolator.prepare(rate);
    for (auto _ : state) {
        morvel::standards::PeakScanner scanner;
        scanner.prepare(interpolator, chunk);
        if (how == Scan::everyPoint) {
            scanner.interpolateEveryPoint();
        } else if (how == Scan::steps) {
            scanner.keepTicks(morvel::standards::TickGrid(rate, static_cast<long long>(x.size())));
        }
        for (std::size_t at = 0; at < x.size(); at += chunk) {
            const std::size_t n = std::min(x.size() - at, static_cast<std::size_t>(chunk));
            scanner.scan(x.data() + at, static_cast<int>(n), at + n == x.size());
        }
        benchmark::DoNotOptimize(scanner.truePeak());
    }
    // Shown with an SI prefix: "1.2m" is 1.2 ms per second of audio.
    state.counters["per_audio_second"] = benchmark::Counter(static_cast<double>(state.iterations()) * seconds,
                                                            benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["factor"] = interpolator.factor();
}

void rates(benchmark::internal::Benchmark* b) {
    for (const int rate : {44100, 48000, 88200, 96000, 176400, 192000, 384000}) {
        b->Arg(rate);
    }
    b->Unit(benchmark::kMillisecond);
}

}  // namespace

BENCHMARK_CAPTURE(scan, SteppedNoise, Signal::steppedNoise, Scan::skipping)->Apply(rates);
BENCHMARK_CAPTURE(scan, RisingNoise, Signal::risingNoise, Scan::skipping)->Apply(rates);
BENCHMARK_CAPTURE(scan, SteppedNoiseSteps, Signal::steppedNoise, Scan::steps)->Apply(rates);
BENCHMARK_CAPTURE(scan, RisingNoiseSteps, Signal::risingNoise, Scan::steps)->Apply(rates);
BENCHMARK_CAPTURE(scan, SteppedNoiseEveryPoint, Signal::steppedNoise, Scan::everyPoint)->Apply(rates);

BENCHMARK_MAIN();
