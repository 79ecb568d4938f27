// SPDX-License-Identifier: MIT
// How closely the standards meter's K-weighting, and libebur128's, follow the filter BS.1770 tabulates
// for 48 kHz at each sample rate, and how far the two meters' loudness lies apart.
//
// Responses: ours from the coefficients; libebur128's measured by running it on steady sines of 0.5
// (its momentary loudness of the last 400 ms, which hold whole periods of every tone on the 2.5 Hz
// grid used, after 0.8 s that let the filter settle), as 10 log10 of the weighted mean square over
// that of the sine, plus its 0.691. Both against the tabulated filter's response at 48 kHz, from 20 Hz
// to 0.45 of the rate or 20 kHz: the largest deviation, the loudness offset of pink noise over that
// band (equal power per octave), and the root mean square deviation weighted by A-weighting over
// pink noise (where the ear is most sensitive). The 48 kHz row checks the method: libebur128's
// filter is the table there.
// Loudness: the integrated loudness of 20 s of pink noise and of sines (on the left channel of a 5.1
// stream) by our meter and by libebur128.
//
// usage: kweighting-rates
#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <functional>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

#include "Bs1770Weighting.hpp"
#include "tovra/FalbrinRadar.h"

namespace {

struct StateDeleter {
    void operator()(ebur128_state* state) const noexcept { ebur128_destroy(&state); }
};
struct MeterDeleter {
    void operator()(FalbrinMeter* meter) const noexcept { FalbrinMeterDestroy(meter); }
};

constexpr double rates[] = {8000, 11025, 16000, 22050, 32000, 44100, 48000, 88200, 96000, 176400, 192000, 384000};

/// Magnitude in dB of both sections at `frequency` Hz.
double responseDb(const morvel::dsp::KCoefficients& k, double frequency, double rate) {
    const std::complex<double> z1 = std::polar(1.0, -2 * std::numbers::pi * frequency / rate);
    const auto section = [&](const morvel::dsp::Biquad<double>& s) {
        return std::abs((s.b0 + s.b1 * z1 + s.b2 * z1 * z1) / (1.0 + s.a1 * z1 + s.a2 * z1 * z1));
    };
    return 20 * std::log10(section(k.shelf) * section(k.highPass));
}

/// libebur128's weighting in dB at `frequency`, from its momentary loudness of a steady sine.
double libebur128ResponseDb(double frequency, double rate) {
    const std::unique_ptr<ebur128_state, StateDeleter> state(
        ebur128_init(1, static_cast<unsigned long>(rate), EBUR128_MODE_M));
    const auto frames = static_cast<std::size_t>(std::lround(1.2 * rate));
    std::vector<double> x(frames);
    for (std::size_t n = 0; n < frames; ++n) {
        x[n] = 0.5 * std::sin(2 * std::numbers::pi * frequency * static_cast<double>(n) / rate);
    }
    ebur128_add_frames_double(state.get(), x.data(), frames);
    double loudness = NAN;
    ebur128_loudness_momentary(state.get(), &loudness);
    return loudness + 0.691 - 10 * std::log10(0.125);
}

/// A-weighting's power gain at `f` (IEC 61672), relative to 1 kHz.
double aWeighting(double f) {
    const auto gain = [](double v) {
        const double f2 = v * v;
        return 12194.0 * 12194.0 * f2 * f2 /
               ((f2 + 20.6 * 20.6) * std::sqrt((f2 + 107.7 * 107.7) * (f2 + 737.9 * 737.9)) * (f2 + 12194.0 * 12194.0));
    };
    const double a = gain(f) / gain(1000);
    return a * a;
}

struct Deviation {
    double largest = 0;  // dB
    double pink = 0;     // LU
    double aWeighted = 0;
};

/// Deviation of `response(f)` from the 48 kHz table's over the frequencies `f`.
Deviation deviation(const std::vector<double>& f, const std::function<double(double)>& response) {
    const auto table = morvel::standards::bs1770Weighting(48000);
    double pinkOurs = 0;
    double pinkTable = 0;
    double aSum = 0;
    double aWeights = 0;
    Deviation d;
    for (std::size_t i = 0; i < f.size(); ++i) {
        // Each frequency stands for the band halfway to its neighbours on a log scale (pink noise).
        const double lower = i == 0 ? f[i] : std::sqrt(f[i - 1] * f[i]);
        const double upper = i + 1 == f.size() ? f[i] : std::sqrt(f[i] * f[i + 1]);
        const double width = std::log(upper / lower);
        const double ours = response(f[i]);
        const double reference = responseDb(table, f[i], 48000);
        d.largest = std::max(d.largest, std::fabs(ours - reference));
        pinkOurs += width * std::pow(10.0, ours / 10);
        pinkTable += width * std::pow(10.0, reference / 10);
        aSum += width * aWeighting(f[i]) * (ours - reference) * (ours - reference);
        aWeights += width * aWeighting(f[i]);
    }
    d.pink = 10 * std::log10(pinkOurs / pinkTable);
    d.aWeighted = std::sqrt(aSum / aWeights);
    return d;
}

/// Frequencies from 20 Hz to `top`, about 12 an octave, on the 2.5 Hz grid.
std::vector<double> frequencies(double top) {
    std::vector<double> f;
    for (double v = 20; v <= top; v *= std::pow(2.0, 1.0 / 12)) {
        const double snapped = 2.5 * std::round(v / 2.5);
        if (f.empty() || snapped > f.back()) {
            f.push_back(snapped);
        }
    }
    return f;
}

/// Integrated loudness of `seconds` of `signal(n)` on the left channel, by our meter and libebur128.
std::pair<double, double> integrated(double rate, double seconds, const std::function<float(long long)>& signal) {
    const auto frames = static_cast<long long>(seconds * rate);
    std::vector<float> data(static_cast<std::size_t>(frames) * 6, 0.0f);
    for (long long n = 0; n < frames; ++n) {
        data[static_cast<std::size_t>(n) * 6] = signal(n);
    }
    const int map[6] = {0, 1, 2, 3, 4, 5};
    const std::unique_ptr<FalbrinMeter, MeterDeleter> meter(FalbrinMeterCreate(rate, frames, map, 1, nullptr));
    FalbrinMeterResult figures{};
    if (!meter || !FalbrinMeterPush(meter.get(), data.data(), static_cast<int>(frames), 4, true, false) ||
        !FalbrinMeterFinish(meter.get(), &figures)) {
        return {NAN, NAN};
    }
    const std::unique_ptr<ebur128_state, StateDeleter> state(
        ebur128_init(6, static_cast<unsigned long>(rate), EBUR128_MODE_I));
    ebur128_set_channel(state.get(), 3, EBUR128_UNUSED);
    ebur128_add_frames_float(state.get(), data.data(), static_cast<std::size_t>(frames));
    double reference = NAN;
    ebur128_loudness_global(state.get(), &reference);
    return {figures.integrated, reference};
}

}  // namespace

int main() {
    std::printf("== K-weighting against the 48 kHz table, 20 Hz to min(0.45 rate, 20 kHz)\n");
    std::printf("%8s | %28s | %28s\n", "", "ours", "libebur128");
    std::printf("%8s | %8s %9s %9s | %8s %9s %9s\n", "rate", "max dB", "pink LU", "A rms dB", "max dB", "pink LU",
                "A rms dB");
    for (const double rate : rates) {
        const std::vector<double> f = frequencies(std::min(0.45 * rate, 20000.0));
        const auto k = morvel::standards::bs1770Weighting(rate);
        const Deviation ours = deviation(f, [&](double v) { return responseDb(k, v, rate); });
        const Deviation peer = deviation(f, [&](double v) { return libebur128ResponseDb(v, rate); });
        std::printf("%8.0f | %8.3f %+9.3f %9.3f | %8.3f %+9.3f %9.3f\n", rate, ours.largest, ours.pink, ours.aWeighted,
                    peer.largest, peer.pink, peer.aWeighted);
    }

    std::printf("\n== integrated loudness, ours minus libebur128 (LU), 20 s on the left channel\n");
    std::printf("%8s %10s %8s %8s %8s %8s %8s\n", "rate", "pink", "100 Hz", "997 Hz", "3 kHz", "10 kHz", "15 kHz");
    for (const double rate : rates) {
        // Pink noise by Paul Kellet's economy filter of white noise, the same seed at every rate.
        std::mt19937 random(5);
        std::normal_distribution<double> white(0.0, 1.0);
        double b0 = 0;
        double b1 = 0;
        double b2 = 0;
        const auto pink = integrated(rate, 20, [&](long long) {
            const double w = white(random);
            b0 = 0.99765 * b0 + w * 0.0990460;
            b1 = 0.96300 * b1 + w * 0.2965164;
            b2 = 0.57000 * b2 + w * 1.0526913;
            return static_cast<float>(0.05 * (b0 + b1 + b2 + w * 0.1848));
        });
        std::printf("%8.0f %+10.3f", rate, pink.first - pink.second);
        for (const double tone : {100.0, 997.0, 3000.0, 10000.0, 15000.0}) {
            if (tone > 0.45 * rate) {
                std::printf(" %8s", "-");
                continue;
            }
            const auto sine = integrated(rate, 20, [&](long long n) {
                return static_cast<float>(0.25 * std::sin(2 * std::numbers::pi * tone * static_cast<double>(n) / rate));
            });
            std::printf(" %+8.3f", sine.first - sine.second);
        }
        std::printf("\n");
    }
    return 0;
}
