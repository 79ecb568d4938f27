// SPDX-License-Identifier: MIT
#pragma once

#include <string_view>

#include "falbrin/core/AudioDescriptor.hpp"
#include "falbrin/core/Channel.hpp"

namespace falbrin::cli {

/// The --order option: the detected order, or one of the two presets.
enum class OrderChoice { automatic, smpte, film };

/// Parses "automatic", "smpte" or "film"; throws UsageError otherwise.
[[nodiscard]] OrderChoice parseOrder(std::string_view text);

/// The order to use for a file. Without a detected order, `automatic` gives an empty order, which
/// the split and the analysis refuse with their own messages.
[[nodiscard]] ChannelOrder orderFor(OrderChoice choice, const AudioDescriptor& descriptor);

}  // namespace falbrin::cli
