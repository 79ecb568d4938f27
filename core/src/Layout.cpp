// SPDX-License-Identifier: MIT
#include "falbrin/core/Layout.hpp"

#include <algorithm>
#include <bit>
#include <string>

#include "UnicodeText.hpp"

namespace falbrin {

namespace {

using C = Channel;

// A name of a track, upper-cased with only its letters and digits, and the channels it may name.
struct TrackName {
    std::string_view name;
    std::vector<Channel> channels;
};

// A speaker-mask bit (WAVE_FORMAT_EXTENSIBLE's dwChannelMask) and the channel it names.
struct MaskBit {
    int bit;
    Channel channel;
};

// A channel-layout label and the channels it may name (two: a plain surround of 7.1).
struct LayoutLabel {
    std::uint32_t label;
    std::vector<Channel> channels;
};

struct Row {
    Layout::Case layout;
    std::string_view rawValue;
    ChannelOrder channels;
    std::vector<SpeakerRole> roles;  // per channel of `channels`
    std::optional<ChannelOrder> smpte;
    std::optional<ChannelOrder> film;
    bool unmarkedIsStandard;  // an unmarked file is taken in `channels` order, as every reader does
    std::vector<MaskBit> maskBits;
    std::vector<TrackName> names;
    std::vector<LayoutLabel> labels;
};

// The names DAWs and recorders give the channels shared by the layouts.
const std::vector<TrackName>& frontNames() {
    static const std::vector<TrackName> names{
        {"L", {C::left}},         {"LEFT", {C::left}},        {"FL", {C::left}},
        {"FRONTLEFT", {C::left}}, {"R", {C::right}},          {"RIGHT", {C::right}},
        {"FR", {C::right}},       {"FRONTRIGHT", {C::right}}, {"C", {C::center}},
        {"CENTER", {C::center}},  {"CENTRE", {C::center}},    {"FC", {C::center}},
        {"LFE", {C::lfe}},        {"LOWFREQUENCY", {C::lfe}}, {"LOWFREQUENCYEFFECTS", {C::lfe}},
    };
    return names;
}

std::vector<TrackName> withFront(std::vector<TrackName> own) {
    std::vector<TrackName> names = frontNames();
    names.insert(names.end(), own.begin(), own.end());
    return names;
}

std::vector<TrackName> only(std::vector<TrackName> names, const ChannelOrder& channels) {
    std::erase_if(names, [&](const TrackName& name) {
        return std::ranges::find(channels, name.channels.front()) == channels.end();
    });
    return names;
}

// Label values of a layout record: 1 L, 2 R, 3 C, 4 LFE, 5 Ls, 6 Rs, 10 Ls direct (side), 11 Rs
// direct, 33 and 34 rear surround L and R, 42 mono.
const std::vector<Row>& rows() {
    static const std::vector<Row> table{
        {
            Layout::mono,
            "mono",
            {C::center},
            {SpeakerRole::front},
            ChannelOrder{C::center},
            std::nullopt,
            true,
            {{2, C::center}},
            only(withFront({{"M", {C::center}}, {"MONO", {C::center}}}), {C::center}),
            {{3, {C::center}}, {42, {C::center}}},
        },
        {
            Layout::stereo,
            "stereo",
            {C::left, C::right},
            {SpeakerRole::front, SpeakerRole::front},
            ChannelOrder{C::left, C::right},
            std::nullopt,
            true,
            {{0, C::left}, {1, C::right}},
            only(frontNames(), {C::left, C::right}),
            {{1, {C::left}}, {2, {C::right}}},
        },
        {
            Layout::fivePointOne,
            "5.1",
            {C::left, C::right, C::center, C::lfe, C::leftSurround, C::rightSurround},
            {SpeakerRole::front, SpeakerRole::front, SpeakerRole::front, SpeakerRole::lfe, SpeakerRole::surround,
             SpeakerRole::surround},
            ChannelOrder{C::left, C::right, C::center, C::lfe, C::leftSurround, C::rightSurround},
            ChannelOrder{C::left, C::center, C::right, C::leftSurround, C::rightSurround, C::lfe},
            false,
            // Back (4, 5) or side (9, 10) speakers both stand for the 5.1 surrounds.
            {{0, C::left},
             {1, C::right},
             {2, C::center},
             {3, C::lfe},
             {4, C::leftSurround},
             {5, C::rightSurround},
             {9, C::leftSurround},
             {10, C::rightSurround}},
            withFront({{"LS", {C::leftSurround}},
                       {"SL", {C::leftSurround}},
                       {"BL", {C::leftSurround}},
                       {"LEFTSURROUND", {C::leftSurround}},
                       {"SURROUNDLEFT", {C::leftSurround}},
                       {"BACKLEFT", {C::leftSurround}},
                       {"RS", {C::rightSurround}},
                       {"SR", {C::rightSurround}},
                       {"BR", {C::rightSurround}},
                       {"RIGHTSURROUND", {C::rightSurround}},
                       {"SURROUNDRIGHT", {C::rightSurround}},
                       {"BACKRIGHT", {C::rightSurround}}}),
            {{1, {C::left}},
             {2, {C::right}},
             {3, {C::center}},
             {4, {C::lfe}},
             {5, {C::leftSurround}},
             {10, {C::leftSurround}},
             {6, {C::rightSurround}},
             {11, {C::rightSurround}}},
        },
        {
            Layout::sevenPointOne,
            "7.1",
            {C::left, C::right, C::center, C::lfe, C::leftSideSurround, C::rightSideSurround, C::leftRearSurround,
             C::rightRearSurround},
            // Side surrounds stand at about 90 degrees, rear surrounds at 135 to 150.
            {SpeakerRole::front, SpeakerRole::front, SpeakerRole::front, SpeakerRole::lfe, SpeakerRole::surround,
             SpeakerRole::surround, SpeakerRole::rear, SpeakerRole::rear},
            // The mask's bit order: back speakers (bits 4, 5) before side speakers (9, 10).
            ChannelOrder{C::left, C::right, C::center, C::lfe, C::leftRearSurround, C::rightRearSurround,
                         C::leftSideSurround, C::rightSideSurround},
            ChannelOrder{C::left, C::center, C::right, C::leftSideSurround, C::rightSideSurround, C::leftRearSurround,
                         C::rightRearSurround, C::lfe},
            false,
            {{0, C::left},
             {1, C::right},
             {2, C::center},
             {3, C::lfe},
             {4, C::leftRearSurround},
             {5, C::rightRearSurround},
             {9, C::leftSideSurround},
             {10, C::rightSideSurround}},
            withFront({
                // Side surrounds: Pro Tools' and Dolby's Lss, the SL of ffmpeg and of receivers, the
                // "Lsd" (surround direct) of the channel-layout labels.
                {"LSS", {C::leftSideSurround}},
                {"SL", {C::leftSideSurround}},
                {"LSD", {C::leftSideSurround}},
                {"LSIDE", {C::leftSideSurround}},
                {"SIDELEFT", {C::leftSideSurround}},
                {"LEFTSIDE", {C::leftSideSurround}},
                {"LEFTSIDESURROUND", {C::leftSideSurround}},
                {"LEFTSURROUNDSIDE", {C::leftSideSurround}},
                {"RSS", {C::rightSideSurround}},
                {"SR", {C::rightSideSurround}},
                {"RSD", {C::rightSideSurround}},
                {"RSIDE", {C::rightSideSurround}},
                {"SIDERIGHT", {C::rightSideSurround}},
                {"RIGHTSIDE", {C::rightSideSurround}},
                {"RIGHTSIDESURROUND", {C::rightSideSurround}},
                {"RIGHTSURROUNDSIDE", {C::rightSideSurround}},
                // Rear surrounds: Dolby's Lrs, Pro Tools' Lsr, the channel-layout labels' Rls, the BL
                // of ffmpeg and the SBL (surround back) of receivers.
                {"LRS", {C::leftRearSurround}},
                {"LSR", {C::leftRearSurround}},
                {"RLS", {C::leftRearSurround}},
                {"BL", {C::leftRearSurround}},
                {"LB", {C::leftRearSurround}},
                {"SBL", {C::leftRearSurround}},
                {"LREAR", {C::leftRearSurround}},
                {"LBACK", {C::leftRearSurround}},
                {"BACKLEFT", {C::leftRearSurround}},
                {"LEFTBACK", {C::leftRearSurround}},
                {"REARLEFT", {C::leftRearSurround}},
                {"LEFTREAR", {C::leftRearSurround}},
                {"LEFTREARSURROUND", {C::leftRearSurround}},
                {"LEFTBACKSURROUND", {C::leftRearSurround}},
                {"LEFTSURROUNDREAR", {C::leftRearSurround}},
                {"REARLEFTSURROUND", {C::leftRearSurround}},
                {"SURROUNDBACKLEFT", {C::leftRearSurround}},
                {"RRS", {C::rightRearSurround}},
                {"RSR", {C::rightRearSurround}},
                {"BR", {C::rightRearSurround}},
                {"RB", {C::rightRearSurround}},
                {"SBR", {C::rightRearSurround}},
                {"RREAR", {C::rightRearSurround}},
                {"RBACK", {C::rightRearSurround}},
                {"BACKRIGHT", {C::rightRearSurround}},
                {"RIGHTBACK", {C::rightRearSurround}},
                {"REARRIGHT", {C::rightRearSurround}},
                {"RIGHTREAR", {C::rightRearSurround}},
                {"RIGHTREARSURROUND", {C::rightRearSurround}},
                {"RIGHTBACKSURROUND", {C::rightRearSurround}},
                {"RIGHTSURROUNDREAR", {C::rightRearSurround}},
                {"REARRIGHTSURROUND", {C::rightRearSurround}},
                {"SURROUNDBACKRIGHT", {C::rightRearSurround}},
                // A plain surround beside a named rear pair is the side pair, and the other way round.
                {"LS", {C::leftSideSurround, C::leftRearSurround}},
                {"LEFTSURROUND", {C::leftSideSurround, C::leftRearSurround}},
                {"SURROUNDLEFT", {C::leftSideSurround, C::leftRearSurround}},
                {"RS", {C::rightSideSurround, C::rightRearSurround}},
                {"RIGHTSURROUND", {C::rightSideSurround, C::rightRearSurround}},
                {"SURROUNDRIGHT", {C::rightSideSurround, C::rightRearSurround}},
            }),
            // A record with rear labels (33, 34) has its plain surrounds at the sides; one with direct
            // (side) labels has them at the back, as a bitmap of the mask 0x63F gives.
            {{1, {C::left}},
             {2, {C::right}},
             {3, {C::center}},
             {4, {C::lfe}},
             {10, {C::leftSideSurround}},
             {11, {C::rightSideSurround}},
             {33, {C::leftRearSurround}},
             {34, {C::rightRearSurround}},
             {5, {C::leftSideSurround, C::leftRearSurround}},
             {6, {C::rightSideSurround, C::rightRearSurround}}},
        },
    };
    return table;
}

const Row& rowOf(Layout layout) { return rows()[static_cast<std::size_t>(layout.value())]; }

}  // namespace

std::string_view Layout::rawValue() const noexcept { return rowOf(*this).rawValue; }

std::optional<Layout> Layout::fromRawValue(std::string_view raw) noexcept {
    for (const Layout layout : allCases()) {
        if (layout.rawValue() == raw) {
            return layout;
        }
    }
    return std::nullopt;
}

int Layout::channelCount() const noexcept { return static_cast<int>(rowOf(*this).channels.size()); }

const ChannelOrder& Layout::channels() const noexcept { return rowOf(*this).channels; }

std::optional<std::size_t> Layout::indexOf(Channel channel) const noexcept {
    const ChannelOrder& own = channels();
    const auto found = std::ranges::find(own, channel);
    if (found == own.end()) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(found - own.begin());
}

SpeakerRole Layout::role(Channel channel) const noexcept {
    const std::optional<std::size_t> index = indexOf(channel);
    return index ? rowOf(*this).roles[*index] : SpeakerRole::front;
}

std::vector<OrderPreset> Layout::fixedPresets() const {
    std::vector<OrderPreset> presets;
    for (const OrderPreset preset : OrderPreset::allCases()) {
        if (presetOrder(preset)) {
            presets.push_back(preset);
        }
    }
    return presets;
}

bool Layout::offersOrderChoice() const noexcept { return rowOf(*this).film.has_value(); }

std::optional<ChannelOrder> Layout::presetOrder(OrderPreset preset) const {
    switch (preset.value()) {
    case OrderPreset::smpte:
        return rowOf(*this).smpte;
    case OrderPreset::film:
        return rowOf(*this).film;
    case OrderPreset::automatic:
        break;
    }
    return std::nullopt;
}

std::optional<ChannelOrder> Layout::orderFor(OrderPreset preset, const std::optional<ChannelOrder>& detected) const {
    if (preset != OrderPreset::automatic) {
        return presetOrder(preset);
    }
    if (detected) {
        return detected;
    }
    if (!offersOrderChoice()) {
        return rowOf(*this).smpte;
    }
    return std::nullopt;
}

std::optional<ChannelOrder> Layout::unmarkedOrder() const {
    const Row& row = rowOf(*this);
    if (!row.unmarkedIsStandard) {
        return std::nullopt;
    }
    return row.channels;
}

bool Layout::isCompleteOrder(const ChannelOrder& order) const noexcept {
    const ChannelOrder& own = channels();
    if (order.size() != own.size()) {
        return false;
    }
    unsigned seen = 0;
    for (const Channel channel : order) {
        if (std::ranges::find(own, channel) == own.end()) {
            return false;
        }
        seen |= 1u << channel.value();
    }
    return std::popcount(seen) == static_cast<int>(own.size());
}

std::optional<ChannelOrder> Layout::maskOrder(std::uint32_t mask) const {
    if (std::popcount(mask) != channelCount()) {
        return std::nullopt;
    }
    const Row& row = rowOf(*this);
    ChannelOrder order;
    for (int bit = 0; bit < 32; ++bit) {
        if ((mask & (std::uint32_t{1} << bit)) == 0) {
            continue;
        }
        const auto named = std::ranges::find(row.maskBits, bit, &MaskBit::bit);
        if (named == row.maskBits.end()) {
            return std::nullopt;
        }
        order.push_back(named->channel);
    }
    if (!isCompleteOrder(order)) {
        return std::nullopt;
    }
    return order;
}

std::vector<Channel> Layout::channelsForName(std::string_view utf8Name) const {
    const std::string normalised = unicode::lettersAndNumbers(unicode::upperCased(utf8Name));
    if (normalised.empty()) {
        return {};
    }
    const Row& row = rowOf(*this);
    for (const TrackName& name : row.names) {
        if (name.name == normalised) {
            return name.channels;
        }
    }
    return {};
}

std::optional<ChannelOrder> Layout::labelOrder(std::span<const std::uint32_t> labels) const {
    if (labels.size() != channels().size()) {
        return std::nullopt;
    }
    const Row& row = rowOf(*this);
    std::vector<std::vector<Channel>> candidates;
    for (const std::uint32_t label : labels) {
        const auto named = std::ranges::find(row.labels, label, &LayoutLabel::label);
        if (named == row.labels.end()) {
            return std::nullopt;
        }
        candidates.push_back(named->channels);
    }
    return resolve(candidates);
}

std::optional<ChannelOrder> Layout::resolve(const std::vector<std::vector<Channel>>& candidates) const {
    // A slot is decided once exactly one of its candidates is still free; deciding it may free the
    // choice of another (a plain "Ls" beside "Lss" is the rear one). A slot left with two free
    // candidates is a guess (two tracks both named "Ls"), and a guess is no order.
    std::vector<std::optional<Channel>> chosen(candidates.size());
    unsigned taken = 0;
    for (bool decided = true; decided;) {
        decided = false;
        for (std::size_t slot = 0; slot < candidates.size(); ++slot) {
            if (chosen[slot]) {
                continue;
            }
            std::optional<Channel> only;
            int free = 0;
            for (const Channel channel : candidates[slot]) {
                if ((taken & (1u << channel.value())) == 0) {
                    only = channel;
                    ++free;
                }
            }
            if (free == 0) {
                return std::nullopt;  // no candidate at all, or a channel named twice
            }
            if (free == 1) {
                chosen[slot] = only;
                taken |= 1u << only->value();
                decided = true;
            }
        }
    }
    ChannelOrder order;
    for (const std::optional<Channel>& channel : chosen) {
        if (!channel) {
            return std::nullopt;
        }
        order.push_back(*channel);
    }
    if (!isCompleteOrder(order)) {
        return std::nullopt;
    }
    return order;
}

std::optional<Layout> Layout::forChannelCount(std::int64_t channels) noexcept {
    for (const Layout layout : allCases()) {
        if (layout.channelCount() == channels) {
            return layout;
        }
    }
    return std::nullopt;
}

std::optional<Layout> Layout::forOrder(const ChannelOrder& order) noexcept {
    const std::optional<Layout> layout = forChannelCount(static_cast<std::int64_t>(order.size()));
    if (!layout || !layout->isCompleteOrder(order)) {
        return std::nullopt;
    }
    return layout;
}

}  // namespace falbrin
