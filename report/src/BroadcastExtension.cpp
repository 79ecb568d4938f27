// SPDX-License-Identifier: MIT
#include "falbrin/report/BroadcastExtension.hpp"

#include <cmath>
#include <cstdio>
#include <string_view>

namespace falbrin::report {

namespace {

// Decodes the text and number fields of a bext payload by fixed offset, and turns a sample count
// into a clock time. readBroadcastExtension cuts each text out with textField and builds the time
// reference from two calls to word. A payload that ends before a field gives an empty text, and
// one that ends inside it gives the part that is there, so a short chunk still yields its leading
// fields. Text ends at the first NUL, or fills the field when there is none.
std::string textField(std::span<const std::uint8_t> payload, std::size_t offset, std::size_t size) {
    if (offset >= payload.size()) {
        return {};
    }
    const auto field = payload.subspan(offset, std::min(size, payload.size() - offset));
    std::string text(field.begin(), field.end());
    return text.substr(0, text.find('\0'));
}

// Folds four bytes together, most significant first, by walking the index upward for big-endian
// input and downward otherwise: 44 AC 00 00 read as little-endian gives 0xAC44. The caller must
// pass at least four bytes.
std::uint32_t word(std::span<const std::uint8_t> bytes, bool bigEndian) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        const std::uint32_t byte = bytes[bigEndian ? i : 3 - i];
        value = value << 8 | byte;
    }
    return value;
}

}  // namespace

BroadcastExtension readBroadcastExtension(std::span<const std::uint8_t> payload, bool bigEndian) {
    // The offsets of EBU Tech 3285 version 2.
    constexpr std::size_t timeReferenceAt = 338;
    constexpr std::size_t codingHistoryAt = 602;
    BroadcastExtension fields;
    fields.description = textField(payload, 0, 256);
    fields.originator = textField(payload, 256, 32);
    fields.originatorReference = textField(payload, 288, 32);
    fields.originationDate = textField(payload, 320, 10);
    fields.originationTime = textField(payload, 330, 8);
    // Both halves must be present: below 346 bytes the time reference is left unset.
    if (payload.size() >= timeReferenceAt + 8) {
        const std::uint64_t low = word(payload.subspan(timeReferenceAt, 4), bigEndian);
        // The low word is stored first, whichever byte order applies within each word.
        const std::uint64_t high = word(payload.subspan(timeReferenceAt + 4, 4), bigEndian);
        fields.timeReference = high << 32 | low;
    }
    // The payload's whole size serves only as an upper bound; textField cuts it to what follows
    // the offset.
    fields.codingHistory = textField(payload, codingHistoryAt, payload.size());
    return fields;
}

std::string timeOfDay(std::uint64_t samples, double sampleRate) {
    // Written as a negation so that NaN is turned away together with zero and negative rates.
    if (!(sampleRate > 0)) {
        return "—";
    }
    unsigned long long whole = 0;
    unsigned long long millis = 0;
    if (sampleRate == std::floor(sampleRate) && sampleRate < 1e12) {
        // In whole numbers where the rate is one, so that 4800 samples at 48 kHz are 100 ms, not 99.
        const auto rate = static_cast<std::uint64_t>(sampleRate);
        whole = samples / rate;
        // The remainder is below the rate, itself below 1e12, so multiplying by 1000 cannot
        // overflow. A whole rate above zero is at least 1, so the division is defined.
        millis = samples % rate * 1000 / rate;
    } else {
        const long double seconds = static_cast<long double>(samples) / static_cast<long double>(sampleRate);
        whole = static_cast<unsigned long long>(seconds);
        millis = static_cast<unsigned long long>(std::floor((seconds - whole) * 1000));
    }
    char text[64];
    std::snprintf(text, sizeof text, "%02llu:%02llu:%02llu.%03llu", whole / 3600, whole / 60 % 60, whole % 60, millis);
    return text;
}

}  // namespace falbrin::report
