// SPDX-License-Identifier: MIT
#include "falbrin/core/IXMLTracks.hpp"

#include <expat.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstddef>
#include <cstdlib>
#include <memory>

#include "UnicodeText.hpp"

namespace falbrin {

namespace {

// Character data beyond this, in total, ends the parse as malformed: a real iXML chunk carries a
// few kilobytes of text, while an entity-expansion bomb would otherwise grow it without bound.
constexpr std::size_t maxCharacterData = 16u << 20;

// iXML nests four or five levels deep; a document nested deeper than this is not one.
constexpr int maxDepth = 64;

// What the parser itself may allocate (its open elements, attributes and names): a fixed allowance
// and twice the payload. Without it an unclosed "<a>" costs the parser fifty times its three bytes.
std::size_t parserBudgetFor(std::size_t payloadBytes) noexcept { return (std::size_t{1} << 20) + 2 * payloadBytes; }

// expat's allocator hooks take no context, so the budget of the parse running on this thread is
// reached through a pointer that only that parse sets, for its duration (ParserBudget below).
struct BudgetState {
    std::size_t left = 0;
};
thread_local BudgetState* activeBudget = nullptr;

struct alignas(std::max_align_t) BlockHeader {
    std::size_t size;
};

void* XMLCALL budgetedMalloc(std::size_t size) {
    BudgetState* budget = activeBudget;
    if (budget == nullptr || size > budget->left || budget->left - size < sizeof(BlockHeader)) {
        return nullptr;
    }
    auto* header = static_cast<BlockHeader*>(std::malloc(sizeof(BlockHeader) + size));
    if (header == nullptr) {
        return nullptr;
    }
    header->size = size;
    budget->left -= sizeof(BlockHeader) + size;
    return header + 1;
}

void XMLCALL budgetedFree(void* block) {
    if (block == nullptr) {
        return;
    }
    BlockHeader* header = static_cast<BlockHeader*>(block) - 1;
    if (BudgetState* budget = activeBudget) {
        budget->left += sizeof(BlockHeader) + header->size;
    }
    std::free(header);
}

void* XMLCALL budgetedRealloc(void* block, std::size_t size) {
    if (block == nullptr) {
        return budgetedMalloc(size);
    }
    BudgetState* budget = activeBudget;
    BlockHeader* header = static_cast<BlockHeader*>(block) - 1;
    const std::size_t old = header->size;
    if (budget == nullptr || (size > old && size - old > budget->left)) {
        return nullptr;
    }
    auto* grown = static_cast<BlockHeader*>(std::realloc(header, sizeof(BlockHeader) + size));
    if (grown == nullptr) {
        return nullptr;
    }
    grown->size = size;
    budget->left = budget->left + old - size;
    return grown + 1;
}

const XML_Memory_Handling_Suite budgetedMemory{budgetedMalloc, budgetedRealloc, budgetedFree};

// Makes `state` this thread's budget while it lives; declared before the parser, it outlives it.
class ParserBudget {
public:
    explicit ParserBudget(std::size_t bytes) noexcept : previous_(activeBudget) {
        state_.left = bytes;
        activeBudget = &state_;
    }
    ParserBudget(const ParserBudget&) = delete;
    ParserBudget& operator=(const ParserBudget&) = delete;
    ~ParserBudget() { activeBudget = previous_; }

private:
    BudgetState state_;
    BudgetState* previous_;
};

struct ParserDeleter {
    void operator()(XML_ParserStruct* parser) const noexcept { XML_ParserFree(parser); }
};

struct ParseState {
    explicit ParseState(Layout layout) noexcept : handler(layout) {}
    IXMLTracks handler;
    XML_Parser parser = nullptr;
    std::size_t characterBytes = 0;
    int depth = 0;
};

void XMLCALL onStart(void* user, const XML_Char* name, const XML_Char**) {
    auto* state = static_cast<ParseState*>(user);
    if (++state->depth > maxDepth) {
        XML_StopParser(state->parser, XML_FALSE);
        return;
    }
    state->handler.elementStarted(name);
}

void XMLCALL onEnd(void* user, const XML_Char* name) {
    auto* state = static_cast<ParseState*>(user);
    --state->depth;
    state->handler.elementEnded(name);
}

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
    textOverflowed_ = false;
    if (element_ == "TRACK") {
        inTrack_ = true;
        name_.clear();
        channelIndex_.reset();
        interleaveIndex_.reset();
    }
}

void IXMLTracks::characters(std::string_view piece) {
    // Only a track's fields are read, and none is longer than a name.
    if (!inTrack_ || textOverflowed_) {
        return;
    }
    if (piece.size() > maxFieldBytes - std::min(maxFieldBytes, text_.size())) {
        textOverflowed_ = true;
        text_.clear();
        return;
    }
    text_.append(piece);
}

void IXMLTracks::elementEnded(std::string_view name) {
    if (!inTrack_) {
        return;
    }
    const std::string upper = unicode::upperCased(name);
    // An overlong field is no name and no index.
    const std::optional<std::string_view> value =
        textOverflowed_ ? std::nullopt : std::optional<std::string_view>(unicode::trimmed(text_));
    if (upper == "NAME") {
        name_ = value.value_or(std::string_view());
    } else if (upper == "CHANNEL_INDEX") {
        channelIndex_ = value ? parseIndex(*value) : std::nullopt;
    } else if (upper == "INTERLEAVE_INDEX") {
        interleaveIndex_ = value ? parseIndex(*value) : std::nullopt;
    } else if (upper == "TRACK") {
        const std::optional<std::int64_t> index = interleaveIndex_ ? interleaveIndex_ : channelIndex_;
        if (index) {
            std::vector<Channel> channels = layout_.channelsForName(name_);
            // One track more than the layout has already refuses the document; more need no memory.
            if (!channels.empty() && tracks_.size() <= static_cast<std::size_t>(layout_.channelCount())) {
                tracks_.push_back(Track{*index, std::move(channels)});
            }
        }
        inTrack_ = false;
    }
    text_.clear();
    textOverflowed_ = false;
}

std::optional<ChannelOrder> IXMLTracks::read(const std::optional<std::vector<std::uint8_t>>& data, Layout layout) {
    if (!data) {
        return std::nullopt;
    }
    return readBytes(*data, layout);
}

std::optional<ChannelOrder> IXMLTracks::readBytes(std::span<const std::uint8_t> payload, Layout layout) {
    const std::span<const std::uint8_t> data = withoutTrailingNuls(payload);
    if (data.size() > static_cast<std::size_t>(INT_MAX)) {
        return std::nullopt;
    }
    const ParserBudget budget(parserBudgetFor(data.size()));
    const std::unique_ptr<XML_ParserStruct, ParserDeleter> parser(
        XML_ParserCreate_MM(nullptr, &budgetedMemory, nullptr));
    if (!parser) {
        return std::nullopt;
    }

    ParseState state{layout};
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

    std::vector<Track> tracks = state.handler.tracks();
    if (tracks.size() != static_cast<std::size_t>(layout.channelCount())) {
        return std::nullopt;
    }
    std::stable_sort(tracks.begin(), tracks.end(), [](const Track& a, const Track& b) { return a.index < b.index; });
    std::vector<std::vector<Channel>> candidates;
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        if (tracks[i].index != static_cast<std::int64_t>(i + 1)) {
            return std::nullopt;
        }
        candidates.push_back(std::move(tracks[i].channels));
    }
    return layout.resolve(candidates);
}

}  // namespace falbrin
