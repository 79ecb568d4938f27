// SPDX-License-Identifier: MIT
#include "falbrin/core/AudioDescriptor.hpp"

namespace falbrin {

double AudioDescriptor::duration() const noexcept { return static_cast<double>(frames) / sampleRate; }

std::string AudioDescriptor::formatLabel() const {
    return std::to_string(bitsPerChannel) + "-bit " + (isFloat ? "Float" : "PCM");
}

}  // namespace falbrin
