// SPDX-License-Identifier: MIT
// The peer of `falbrin-cli radar` in bench/radar_vs_ebur128.sh: integrated loudness and loudness
// range of one 5.1 file with libebur128, read through libsndfile in blocks of 16384 frames.
#include <ebur128.h>
#include <sndfile.h>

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
        std::fprintf(stderr, "usage: ebur128-reference FILE\n");
        return 2;
    }
    SF_INFO info{};
    const std::unique_ptr<SNDFILE, FileCloser> file(sf_open(argv[1], SFM_READ, &info));
    if (!file || info.channels != 6) {
        std::fprintf(stderr, "%s: not a readable six-channel file\n", argv[1]);
        return 1;
    }
    const std::unique_ptr<ebur128_state, StateDeleter> state(
        ebur128_init(6, static_cast<unsigned long>(info.samplerate), EBUR128_MODE_I | EBUR128_MODE_LRA));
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
    std::printf("integrated %.2f LUFS, range %.2f LU\n", integrated, range);
    return 0;
}
