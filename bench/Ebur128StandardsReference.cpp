// SPDX-License-Identifier: MIT
// The peer of the standards meter in bench/standards_vs_ebur128.sh: libebur128 measuring integrated
// loudness, loudness range, true peak and sample peak of one 5.1 file (L R C, LFE unused, LS RS),
// read through libsndfile in blocks of 16384 frames, on one thread as the library works.
#include <ebur128.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

struct FileCloser {
    void operator()(SNDFILE* file) const noexcept { sf_close(file); }
};
struct StateDeleter {
    void operator()(ebur128_state* state) const noexcept { ebur128_destroy(&state); }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: ebur128-standards-reference FILE\n");
        return 2;
    }
    SF_INFO info{};
    const std::unique_ptr<SNDFILE, FileCloser> file(sf_open(argv[1], SFM_READ, &info));
    if (!file || info.channels != 6) {
        std::fprintf(stderr, "%s: not a readable six-channel file\n", argv[1]);
        return 1;
    }
    const std::unique_ptr<ebur128_state, StateDeleter> state(
        ebur128_init(6, static_cast<unsigned long>(info.samplerate),
                     EBUR128_MODE_I | EBUR128_MODE_LRA | EBUR128_MODE_TRUE_PEAK | EBUR128_MODE_SAMPLE_PEAK));
    if (!state) {
        return 1;
    }
    const int roles[6] = {EBUR128_LEFT,   EBUR128_RIGHT,         EBUR128_CENTER,
                          EBUR128_UNUSED, EBUR128_LEFT_SURROUND, EBUR128_RIGHT_SURROUND};
    for (unsigned c = 0; c < 6; ++c) {
        ebur128_set_channel(state.get(), c, roles[c]);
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
    double truePeak = 0;
    double samplePeak = 0;
    for (unsigned c = 0; c < 6; ++c) {
        double peak = 0;
        ebur128_true_peak(state.get(), c, &peak);
        truePeak = std::max(truePeak, peak);
        ebur128_sample_peak(state.get(), c, &peak);
        samplePeak = std::max(samplePeak, peak);
    }
    std::printf("integrated %.2f LUFS, range %.2f LU, true peak %.2f dBTP, sample peak %.2f dBFS\n", integrated, range,
                20 * std::log10(truePeak), 20 * std::log10(samplePeak));
    return 0;
}
