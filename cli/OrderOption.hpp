// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "falbrin/core/AudioDescriptor.hpp"
#include "falbrin/core/Channel.hpp"
#include "falbrin/core/Layout.hpp"
#include "falbrin/core/OrderPreset.hpp"

namespace CLI {
class App;
}  // namespace CLI

namespace falbrin::cli {

/// Where the order a file was worked with came from.
enum class OrderSource {
    detected,  // the file's own markings (--order automatic, the default); a mono or stereo file's
               // standard order when it has none
    fallback,  // --fallback-order, or a mono or stereo file's one order, because the markings disagreed
    fixed,     // --order smpte or film, whatever the file says
};

/// The name of a source in the output: "detected", "fallback" or "fixed".
[[nodiscard]] std::string_view orderSourceName(OrderSource source) noexcept;
/// The same in the user's language, for the readable summaries.
[[nodiscard]] std::string orderSourceText(OrderSource source);

struct ResolvedOrder {
    ChannelOrder order;  // empty when nothing decides it; the split and the analysis refuse that
    OrderSource source = OrderSource::detected;
};

/// --order and --fallback-order of one command line.
struct OrderOptions {
    OrderPreset preset = OrderPreset::automatic;
    std::optional<OrderPreset> fallback;  // smpte or film

    /// The order to use for a file: a fixed preset's in the file's layout, else the detected one,
    /// else the layout's one order or the fallback's. Throws SplitError (preset-not-in-layout) for a
    /// preset the layout lacks when that preset is the one the order would come from.
    [[nodiscard]] ResolvedOrder resolve(const AudioDescriptor& descriptor) const;
};

/// Declares --order and --fallback-order, which exclude each other.
void addOrderOptions(CLI::App& app, OrderOptions& options);

/// Parses a preset's raw value ("automatic", "smpte", "film"); throws UsageError otherwise.
[[nodiscard]] OrderPreset parseOrder(std::string_view text);

/// Parses a fixed preset's raw value ("smpte", "film"); throws UsageError otherwise.
[[nodiscard]] OrderPreset parseFallbackOrder(std::string_view text);

/// The raw values of the presets as the usage text lists them: "automatic|smpte|film".
[[nodiscard]] std::string orderChoices();

/// The raw values of the fixed presets: "smpte|film".
[[nodiscard]] std::string fallbackChoices();

/// The two options in a command's synopsis: "[--order automatic|smpte|film | --fallback-order smpte|film]".
[[nodiscard]] std::string orderSynopsis();

/// An order as JSON: an array of the channels' raw values.
[[nodiscard]] std::string orderJson(const ChannelOrder& order);

/// The layout as the readable summaries show it: "5.1, 6 channels", "mono, 1 channel".
[[nodiscard]] std::string layoutText(Layout layout);

}  // namespace falbrin::cli
