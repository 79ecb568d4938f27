// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>

namespace morvel::loudness {

/// The sample formats the engines decode: integer PCM of 2, 3 and 4 bytes and IEEE float of 4 and
/// 8 bytes, each little- or big-endian. The order is that of `sampleFormats`.
enum class SampleFormat : std::uint8_t {
    int16,
    int16BigEndian,
    int24,
    int24BigEndian,
    int32,
    int32BigEndian,
    float32,
    float32BigEndian,
    float64,
    float64BigEndian,
};

/// What a format is: bytes a sample, float or integer, byte order.
struct SampleFormatTraits {
    int width;
    bool isFloat;
    bool bigEndian;
};

inline constexpr std::array<SampleFormatTraits, 10> sampleFormats{{
    {2, false, false},
    {2, false, true},
    {3, false, false},
    {3, false, true},
    {4, false, false},
    {4, false, true},
    {4, true, false},
    {4, true, true},
    {8, true, false},
    {8, true, true},
}};

[[nodiscard]] constexpr const SampleFormatTraits& traitsOf(SampleFormat format) noexcept {
    return sampleFormats[static_cast<std::size_t>(format)];
}

/// The format of samples of `bytesPerSample` bytes, or none when no format is so.
[[nodiscard]] constexpr std::optional<SampleFormat> sampleFormatOf(int bytesPerSample, bool isFloat,
                                                                   bool bigEndian) noexcept {
    for (std::size_t i = 0; i < sampleFormats.size(); ++i) {
        const SampleFormatTraits& traits = sampleFormats[i];
        if (traits.width == bytesPerSample && traits.isFloat == isFloat && traits.bigEndian == bigEndian) {
            return static_cast<SampleFormat>(i);
        }
    }
    return std::nullopt;
}

namespace detail {

template <class F, std::size_t... I>
void withSampleFormat(SampleFormat format, F& f, std::index_sequence<I...>) {
    const auto index = static_cast<std::size_t>(format);
    ((index == I ? f.template operator()<sampleFormats[I].width, sampleFormats[I].isFloat, sampleFormats[I].bigEndian>()
                 : void()),
     ...);
}

}  // namespace detail

/// Calls `f.template operator()<Width, IsFloat, BigEndian>()` with the traits of `format`: the one
/// place where a format chosen at run time becomes a decoding loop compiled for it.
template <class F>
void withSampleFormat(SampleFormat format, F&& f) {
    detail::withSampleFormat(format, f, std::make_index_sequence<sampleFormats.size()>());
}

}  // namespace morvel::loudness
