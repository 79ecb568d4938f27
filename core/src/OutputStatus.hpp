// SPDX-License-Identifier: MIT
#pragma once

#include <filesystem>
#include <string_view>

#include "falbrin/core/AudioFileService.hpp"
#include "falbrin/core/Messages.hpp"

namespace falbrin::detail {

/// Throws for a failed status of an output as check() does, except for the failures that concern
/// where the outputs go rather than the file: a full disk, a used-up quota, a failing device and the file-size limit
/// are told as PlatformErrors naming `destination`, the folder the user chose.
void checkOutput(audiofile::Status status, AudioAction action, const std::filesystem::path& destination,
                 std::string_view subject = {});

/// Throws the failure of a sample write to channel `channel` that returned `status` or came back
/// short with noErr: as checkOutput() does with AudioAction::writeChannel, else Message::outputIncomplete.
[[noreturn]] void throwFailedWrite(audiofile::Status status, const std::filesystem::path& destination,
                                   std::string_view channel);

}  // namespace falbrin::detail
