// SPDX-License-Identifier: MIT
#pragma once

#include <optional>

#include "falbrin/core/Channel.hpp"
#include "falbrin/core/Layout.hpp"
#include "falbrin/core/OpenAudioFile.hpp"

namespace falbrin::inspection {

/// The channel order of `layout` that the file's channel layout names, through the service's layout
/// property and, for a tag or bitmap, its expansion (Layout::labelOrder). Every refusal gives no
/// order; never fails.
[[nodiscard]] std::optional<ChannelOrder> channelOrder(const OpenAudioFile& file,
                                                       Layout layout = Layout::fivePointOne) noexcept;

}  // namespace falbrin::inspection
