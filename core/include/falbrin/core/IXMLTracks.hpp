// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "falbrin/core/Channel.hpp"
#include "falbrin/core/Layout.hpp"

namespace falbrin {

/// The event handler of one parse of an iXML payload: collects the named tracks of the document,
/// each with its interleave (or channel) index, and turns them into a channel order.
class IXMLTracks {
public:
    /// A track whose name names channels of the layout: its index and those channels.
    struct Track {
        std::int64_t index = 0;
        std::vector<Channel> channels;
    };

    explicit IXMLTracks(Layout layout = Layout::fivePointOne) noexcept : layout_(layout) {}

    /// The channel order of `layout` named by the payload's tracks, or none: no payload, a malformed
    /// document, other than one recognised track per channel, indexes other than 1 to the channel
    /// count, or a repeated channel. Never fails.
    /// NULs after the document (a terminator, padding) are ignored. External entities are never
    /// loaded; entity expansion is bounded, and so is what the parse allocates: at most 1 MiB and
    /// twice the payload for the parser, nesting 64 deep, 4 KiB of text a field.
    [[nodiscard]] static std::optional<ChannelOrder> read(const std::optional<std::vector<std::uint8_t>>& data,
                                                          Layout layout = Layout::fivePointOne);
    /// The same over bytes that are certainly there.
    [[nodiscard]] static std::optional<ChannelOrder> readBytes(std::span<const std::uint8_t> payload,
                                                               Layout layout = Layout::fivePointOne);

    // Parser events (UTF-8 names and text).
    void elementStarted(std::string_view name);
    void characters(std::string_view piece);
    void elementEnded(std::string_view name);

    /// The accepted tracks in document order, at most one more than the layout's channels.
    [[nodiscard]] const std::vector<Track>& tracks() const noexcept { return tracks_; }

    /// Reads "+3", "-2", "42": an optional sign, one or more ASCII digits and nothing else, in the
    /// signed 64-bit range.
    [[nodiscard]] static std::optional<std::int64_t> parseIndex(std::string_view text);

    /// The longest text of a track's field that is read; a longer one matches no channel or index.
    static constexpr std::size_t maxFieldBytes = 4096;

private:
    Layout layout_;
    std::string element_;
    std::string text_;
    bool textOverflowed_ = false;
    bool inTrack_ = false;
    std::string name_;
    std::optional<std::int64_t> channelIndex_;
    std::optional<std::int64_t> interleaveIndex_;
    std::vector<Track> tracks_;
};

}  // namespace falbrin
