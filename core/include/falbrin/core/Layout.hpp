// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "falbrin/core/Channel.hpp"
#include "falbrin/core/OrderPreset.hpp"

namespace falbrin {

/// Where a channel's loudspeaker stands, as far as its loudness weight goes: within 60 degrees of the
/// front, between 60 and 120 degrees (the surrounds that count +1.5 dB), further back, or the LFE
/// that takes no part in the loudness.
enum class SpeakerRole : std::uint8_t { front, surround, rear, lfe };

/// The channel layout of a master: which channels its frames hold, in which order they are listed
/// (the order of the output files, of JSON's `files` and of the meter's channels), the file's markings
/// that name them and the fixed orders a user may choose. Every layer reads this one table; a new
/// layout is a new row (Layout.cpp) with its texts and tests. Cases convert implicitly.
class Layout {
public:
    enum Case : std::uint8_t { mono, stereo, fivePointOne, sevenPointOne };
    static constexpr std::size_t count = 4;

    constexpr Layout(Case value) noexcept : value_(value) {}  // NOLINT(google-explicit-constructor)

    [[nodiscard]] constexpr Case value() const noexcept { return value_; }

    /// "mono", "stereo", "5.1" or "7.1": JSON's `layout`.
    [[nodiscard]] std::string_view rawValue() const noexcept;
    /// Exactly one of the raw values; anything else gives none.
    [[nodiscard]] static std::optional<Layout> fromRawValue(std::string_view raw) noexcept;

    /// Channels in a frame.
    [[nodiscard]] int channelCount() const noexcept;
    /// The layout's channels in listing order: C; L R; L R C LFE LS RS; L R C LFE LSS RSS LRS RRS.
    [[nodiscard]] const ChannelOrder& channels() const noexcept;
    /// The position of `channel` in channels(), or none when the layout has no such channel.
    [[nodiscard]] std::optional<std::size_t> indexOf(Channel channel) const noexcept;
    [[nodiscard]] SpeakerRole role(Channel channel) const noexcept;

    /// The fixed presets the layout offers, in OrderPreset's order: smpte and film for 5.1 and 7.1,
    /// smpte (the one order there is) for mono and stereo.
    [[nodiscard]] std::vector<OrderPreset> fixedPresets() const;
    /// True when the user has a choice of order: more than one fixed preset.
    [[nodiscard]] bool offersOrderChoice() const noexcept;
    /// The preset's order in this layout: none for `automatic` and for a preset the layout lacks.
    [[nodiscard]] std::optional<ChannelOrder> presetOrder(OrderPreset preset) const;
    /// The order to use for a source of this layout whose detection gave `detected`: the preset's own
    /// (none when the layout lacks it) or, for `automatic`, the detected one; a layout with a single
    /// order falls back to it when nothing was detected.
    [[nodiscard]] std::optional<ChannelOrder> orderFor(OrderPreset preset,
                                                       const std::optional<ChannelOrder>& detected) const;

    /// The order every reader takes for a file of this layout that carries no marking: C for mono,
    /// L R for stereo; none where an unmarked file is ambiguous.
    [[nodiscard]] std::optional<ChannelOrder> unmarkedOrder() const;

    /// True when `order` holds every channel of this layout once and nothing else.
    [[nodiscard]] bool isCompleteOrder(const ChannelOrder& order) const noexcept;

    /// The order a WAVE speaker mask names for this layout: one set bit per channel, each naming one
    /// of the layout's channels, all different, in ascending bit order. Any other mask gives none.
    [[nodiscard]] std::optional<ChannelOrder> maskOrder(std::uint32_t mask) const;

    /// The channels an iXML track name (free UTF-8 text: "Left Surround", "Lss", "L-rs") may name in
    /// this layout; empty when it names none. Two channels: a plain surround of 7.1 ("Ls"), which is
    /// the side or the rear one as the other tracks tell (resolve).
    [[nodiscard]] std::vector<Channel> channelsForName(std::string_view utf8Name) const;

    /// The order a channel-layout record's labels name (one label per slot), or none: another count,
    /// an unknown label or a repeated channel.
    [[nodiscard]] std::optional<ChannelOrder> labelOrder(std::span<const std::uint32_t> labels) const;

    /// The order named by candidates per slot (each slot's channels): a slot takes its candidate once
    /// it is the only one no other slot has taken, until every slot has one. None when a slot has no
    /// candidate left (a channel named twice), when a slot keeps two free candidates (two tracks both
    /// named "Ls" in 7.1: which is the side one is a guess) or when the result is not complete.
    [[nodiscard]] std::optional<ChannelOrder> resolve(const std::vector<std::vector<Channel>>& candidates) const;

    /// The layout of a file with `channels` channels per frame, or none.
    [[nodiscard]] static std::optional<Layout> forChannelCount(std::int64_t channels) noexcept;
    /// The layout whose complete order `order` is, or none.
    [[nodiscard]] static std::optional<Layout> forOrder(const ChannelOrder& order) noexcept;

    /// Every case in declaration order.
    [[nodiscard]] static constexpr std::array<Layout, count> allCases() noexcept {
        return {Layout(mono), Layout(stereo), Layout(fivePointOne), Layout(sevenPointOne)};
    }

    friend constexpr bool operator==(Layout, Layout) noexcept = default;

private:
    Case value_;
};

}  // namespace falbrin

template <>
struct std::hash<falbrin::Layout> {
    std::size_t operator()(falbrin::Layout layout) const noexcept { return static_cast<std::size_t>(layout.value()); }
};
