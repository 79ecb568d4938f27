// SPDX-License-Identifier: MIT
#pragma once

// The core's strict UTF-8 checks, under the names the command line has always used.

#include "falbrin/core/Utf8.hpp"

namespace falbrin::cli {

using falbrin::isValidUtf8;
using falbrin::utf8SequenceLength;
using falbrin::withInvalidBytesReplaced;

}  // namespace falbrin::cli
