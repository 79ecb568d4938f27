// SPDX-License-Identifier: MIT
// Inspection reads headers only: a 2 GB master costs what a 2 KB one costs. The large sources are
// sparse files, so the benchmark needs no disk space; the walk never touches their audio.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "WaveBuilder.hpp"
#include "falbrin/core/AudioSplitter.hpp"

namespace {

using falbrin::test::Container;
using falbrin::test::SampleCoding;

const falbrin::test::TemporaryDirectory& directory() {
    static const falbrin::test::TemporaryDirectory dir;
    return dir;
}

// A 24-bit 5.1 source with iXML and bext whose data chunk is `audioBytes` long (rounded to frames).
std::filesystem::path source(std::uint64_t audioBytes, Container container) {
    const std::uint64_t frameBytes = 18;
    audioBytes -= audioBytes % frameBytes;
    const bool wide = container != Container::riff;
    const auto path = directory() / ("source-" + std::to_string(audioBytes) + (wide ? "-rf64" : "") + ".wav");
    if (!std::filesystem::exists(path)) {
        const std::string ixml =
            falbrin::test::ixmlTrackList({{"1", "L"}, {"2", "R"}, {"3", "C"}, {"4", "LFE"}, {"5", "Ls"}, {"6", "Rs"}});
        falbrin::test::fiveOne(container, 24, SampleCoding::pcm, 0x3F)
            .bext(falbrin::test::Bytes(602, 0x20))
            .ixml(ixml)
            .silence(audioBytes, wide)
            .writeTo(path);
    }
    return path;
}

// Bytes this process has read through system calls so far (Linux), or -1 where unknown.
double bytesReadSoFar() {
    std::ifstream io("/proc/self/io");
    std::string key;
    double value = 0;
    while (io >> key >> value) {
        if (key == "rchar:") {
            return value;
        }
    }
    return -1;
}

void inspect(benchmark::State& state, Container container) {
    const auto path = source(static_cast<std::uint64_t>(state.range(0)), container);
    const double before = bytesReadSoFar();
    for (auto _ : state) {
        benchmark::DoNotOptimize(falbrin::AudioSplitter::inspect(path));
    }
    const double after = bytesReadSoFar();
    state.counters["fileBytes"] = static_cast<double>(std::filesystem::file_size(path));
    // Includes the few bytes of /proc/self/io itself; the point is that it does not grow with the file.
    if (before >= 0) {
        state.counters["bytesReadPerInspect"] = (after - before) / static_cast<double>(state.iterations());
    }
}

void BM_InspectRiff(benchmark::State& state) { inspect(state, Container::riff); }
void BM_InspectRf64(benchmark::State& state) { inspect(state, Container::rf64); }

}  // namespace

BENCHMARK(BM_InspectRiff)->Arg(2'000)->Arg(2'000'000)->Arg(2'000'000'000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_InspectRf64)->Arg(2'000)->Arg(2'000'000'000)->Arg(8'000'000'000)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
