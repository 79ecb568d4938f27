// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

#include "falbrin/core/AudioDescriptor.hpp"
#include "falbrin/core/Channel.hpp"
#include "falbrin/core/OrderPreset.hpp"

namespace falbrin::cli {

/// Parses a preset's raw value ("automatic", "smpte", "film"); throws UsageError otherwise.
[[nodiscard]] OrderPreset parseOrder(std::string_view text);

/// The raw values of the presets as the usage text lists them: "automatic|smpte|film".
[[nodiscard]] std::string orderChoices();

/// The order to use for a file. Without a detected order, `automatic` gives an empty order, which
/// the split and the analysis refuse with their own messages.
[[nodiscard]] ChannelOrder orderFor(OrderPreset preset, const AudioDescriptor& descriptor);

}  // namespace falbrin::cli
