// SPDX-License-Identifier: MIT
#include "falbrin/core/IXMLTracks.hpp"

#include <expat.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <memory>

#include "UnicodeText.hpp"

namespace falbrin {

namespace {

// Character data beyond this, in total, ends the parse as malformed: a real iXML chunk carries a
// few kilobytes of text, while an entity-expansion bomb would otherwise grow it without bound.
constexpr std::size_t maxCharacterData = 16u << 20;

struct ParserDeleter {
    void operator()(XML_ParserStruct* parser) const noexcept { XML_ParserFree(parser); }
};

struct ParseState {
    IXMLTracks handler;
    XML_Parser parser = nullptr;
    std::size_t characterBytes = 0;
};

void XMLCALL onStart(void* user, const XML_Char* name, const XML_Char**) {
    static_cast<ParseState*>(user)->handler.elementStarted(name);
}

void XMLCALL onEnd(void* user, const XML_Char* name) { static_cast<ParseState*>(user)->handler.elementEnded(name); }

void XMLCALL onCharacters(void* user, const XML_Char* text, int length) {
    auto* state = static_cast<ParseState*>(user);
    state->characterBytes += static_cast<std::size_t>(length);
    if (state->characterBytes > maxCharacterData) {
        XML_StopParser(state->parser, XML_FALSE);
        return;
    }
    state->handler.characters(std::string_view(text, static_cast<std::size_t>(length)));
}

// UTF-16 as the parser tells it: a byte-order mark, or '<' as the first code unit.
bool isUtf16(std::span<const std::uint8_t> data) {
    if (data.size() < 2) {
        return false;
    }
    const unsigned first = data[0];
    const unsigned second = data[1];
    return (first == 0xFF && second == 0xFE) || (first == 0xFE && second == 0xFF) || (first == 0 && second == '<') ||
           (first == '<' && second == 0);
}

// Recorders often end the payload with a NUL terminator or pad it with NULs, which no XML parser
// accepts after the root element. In UTF-16 a NUL is a zero code unit, and an odd last byte
// belongs to no unit.
std::span<const std::uint8_t> withoutTrailingNuls(std::span<const std::uint8_t> data) {
    auto endsInZeros = [&](std::size_t count) {
        return data.size() >= count && std::all_of(data.end() - static_cast<std::ptrdiff_t>(count), data.end(),
                                                   [](std::uint8_t byte) { return byte == 0; });
    };
    if (!isUtf16(data)) {
        while (endsInZeros(1)) {
            data = data.first(data.size() - 1);
        }
        return data;
    }
    if (data.size() % 2 == 1 && endsInZeros(1)) {
        data = data.first(data.size() - 1);
    }
    while (data.size() % 2 == 0 && endsInZeros(2)) {
        data = data.first(data.size() - 2);
    }
    return data;
}

}  // namespace

std::optional<std::int64_t> IXMLTracks::parseIndex(std::string_view text) {
    std::size_t digitsFrom = 0;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        digitsFrom = 1;
    }
    if (digitsFrom == text.size()) {
        return std::nullopt;
    }
    for (std::size_t i = digitsFrom; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return std::nullopt;
        }
    }
    // from_chars takes a '-' but no '+'.
    const std::string_view number = text[0] == '+' ? text.substr(1) : text;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (error != std::errc() || end != number.data() + number.size()) {
        return std::nullopt;
    }
    return value;
}

void IXMLTracks::elementStarted(std::string_view name) {
    element_ = unicode::upperCased(name);
    text_.clear();
    if (element_ == "TRACK") {
        inTrack_ = true;
        name_.clear();
        channelIndex_.reset();
        interleaveIndex_.reset();
    }
}

void IXMLTracks::characters(std::string_view piece) { text_.append(piece); }

void IXMLTracks::elementEnded(std::string_view name) {
    if (!inTrack_) {
        return;
    }
    const std::string upper = unicode::upperCased(name);
    const std::string_view value = unicode::trimmed(text_);
    if (upper == "NAME") {
        name_ = std::string(value);
    } else if (upper == "CHANNEL_INDEX") {
        channelIndex_ = parseIndex(value);
    } else if (upper == "INTERLEAVE_INDEX") {
        interleaveIndex_ = parseIndex(value);
    } else if (upper == "TRACK") {
        const std::optional<std::int64_t> index = interleaveIndex_ ? interleaveIndex_ : channelIndex_;
        if (index) {
            if (const std::optional<Channel> channel = Channel::fromLabel(name_)) {
                tracks_.emplace_back(*index, *channel);
            }
        }
        inTrack_ = false;
    }
    text_.clear();
}

std::optional<ChannelOrder> IXMLTracks::read(const std::optional<std::vector<std::uint8_t>>& data) {
    if (!data) {
        return std::nullopt;
    }
    return readBytes(*data);
}

std::optional<ChannelOrder> IXMLTracks::readBytes(std::span<const std::uint8_t> payload) {
    const std::span<const std::uint8_t> data = withoutTrailingNuls(payload);
    if (data.size() > static_cast<std::size_t>(INT_MAX)) {
        return std::nullopt;
    }
    const std::unique_ptr<XML_ParserStruct, ParserDeleter> parser(XML_ParserCreate(nullptr));
    if (!parser) {
        return std::nullopt;
    }

    ParseState state;
    state.parser = parser.get();
    XML_SetUserData(parser.get(), &state);
    XML_SetElementHandler(parser.get(), onStart, onEnd);
    XML_SetCharacterDataHandler(parser.get(), onCharacters);
    // With no external-entity handler expat opens nothing outside the payload: such references are skipped.
    XML_SetParamEntityParsing(parser.get(), XML_PARAM_ENTITY_PARSING_NEVER);
#if (XML_MAJOR_VERSION > 2 || (XML_MAJOR_VERSION == 2 && XML_MINOR_VERSION >= 4)) && \
    (defined(XML_DTD) || defined(XML_GE))
    XML_SetBillionLaughsAttackProtectionMaximumAmplification(parser.get(), 100.0f);
    XML_SetBillionLaughsAttackProtectionActivationThreshold(parser.get(), 1u << 20);
#endif

    if (XML_Parse(parser.get(), reinterpret_cast<const char*>(data.data()), static_cast<int>(data.size()), XML_TRUE) !=
        XML_STATUS_OK) {
        return std::nullopt;
    }

    std::vector<std::pair<std::int64_t, Channel>> tracks = state.handler.tracks();
    if (tracks.size() != 6) {
        return std::nullopt;
    }
    std::stable_sort(tracks.begin(), tracks.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    ChannelOrder order;
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        if (tracks[i].first != static_cast<std::int64_t>(i + 1)) {
            return std::nullopt;
        }
        order.push_back(tracks[i].second);
    }
    if (!isCompleteOrder(order)) {
        return std::nullopt;
    }
    return order;
}

}  // namespace falbrin
