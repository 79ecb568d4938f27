// SPDX-License-Identifier: MIT
// The peer of `falbrin-cli radar` in bench/radar_vs_ebur128.sh: integrated loudness and loudness
// range of one 5.1 file with libebur128, read through libsndfile in blocks of 16384 frames; with
// --peaks also the true peak and the sample peak, the same measures as our whole analysis.
#include <ebur128.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

struct FileCloser {
    void operator()(SNDFILE* file) const noexcept { sf_close(file); }
};
struct StateDeleter {
    void operator()(ebur128_state* state) const noexcept { ebur128_destroy(&state); }
};

/// 20 log10 of a linear peak; -inf for silence.
double decibels(double peak) { return peak > 0 ? 20 * std::log10(peak) : -INFINITY; }

}  // namespace

int main(int argc, char** argv) {
    const bool peaks = argc == 3 && std::strcmp(argv[1], "--peaks") == 0;
    if (argc != 2 && !peaks) {
        std::fprintf(stderr, "usage: ebur128-reference [--peaks] FILE\n");
        return 2;
    }
    const char* path = argv[argc - 1];
    SF_INFO info{};
    const std::unique_ptr<SNDFILE, FileCloser> file(sf_open(path, SFM_READ, &info));
    if (!file || info.channels != 6) {
        std::fprintf(stderr, "%s: not a readable six-channel file\n", path);
        return 1;
    }
    const int mode =
        EBUR128_MODE_I | EBUR128_MODE_LRA | (peaks ? EBUR128_MODE_TRUE_PEAK | EBUR128_MODE_SAMPLE_PEAK : 0);
    const std::unique_ptr<ebur128_state, StateDeleter> state(
        ebur128_init(6, static_cast<unsigned long>(info.samplerate), mode));
    if (!state) {
        return 1;
    }
    constexpr sf_count_t block = 16384;
    std::vector<float> buffer(static_cast<std::size_t>(block) * 6);
    for (;;) {
        const sf_count_t got = sf_readf_float(file.get(), buffer.data(), block);
        if (got <= 0) {
            break;
        }
        if (ebur128_add_frames_float(state.get(), buffer.data(), static_cast<std::size_t>(got)) != EBUR128_SUCCESS) {
            return 1;
        }
    }
    double integrated = 0;
    double range = 0;
    ebur128_loudness_global(state.get(), &integrated);
    ebur128_loudness_range(state.get(), &range);
    std::printf("integrated %.2f LUFS, range %.2f LU", integrated, range);
    if (peaks) {
        double truePeak = 0;
        double samplePeak = 0;
        for (unsigned channel = 0; channel < 6; ++channel) {
            double value = 0;
            if (ebur128_true_peak(state.get(), channel, &value) == EBUR128_SUCCESS) {
                truePeak = std::max(truePeak, value);
            }
            if (ebur128_sample_peak(state.get(), channel, &value) == EBUR128_SUCCESS) {
                samplePeak = std::max(samplePeak, value);
            }
        }
        std::printf(", true peak %.2f dBTP, sample peak %.2f dBFS", decibels(truePeak), decibels(samplePeak));
    }
    std::printf("\n");
    return 0;
}
