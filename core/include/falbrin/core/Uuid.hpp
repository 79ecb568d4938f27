// SPDX-License-Identifier: MIT
#pragma once

#include <string>

namespace falbrin {

/// A new random version-4 UUID from the OS random source, in canonical upper-case text
/// (36 characters, e.g. "6F9619FF-8B86-4011-B42D-00C04FC964FF").
[[nodiscard]] std::string makeUuid();

}  // namespace falbrin
