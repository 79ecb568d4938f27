// SPDX-License-Identifier: MIT
#pragma once

// The core's messages as the command line says them: English written here, the core's own Chinese
// texts from the zh_CN catalogue (a test pins that the catalogue's words are the core's). The JSON
// keeps the core's texts as they are, whatever the locale.

#include <span>
#include <string>
#include <string_view>

#include "falbrin/core/Layout.hpp"
#include "falbrin/core/Messages.hpp"
#include "falbrin/core/PlatformError.hpp"
#include "falbrin/core/SplitError.hpp"

namespace falbrin::cli {

/// The English of the message, placeholders included; its catalogue context is its code.
[[nodiscard]] const char* englishText(Message message) noexcept;
/// The English of the action's name as a failure begins with it; context: the action's code.
[[nodiscard]] const char* englishText(AudioAction action) noexcept;

/// The words the core fills into its texts, in English, with the catalogue context they are
/// translated in: the layout's name ("layout"), its channel count before "-channel" ("channels")
/// and as a count ("count"), and the role of a file ("subject").
[[nodiscard]] const char* englishLayoutName(Layout layout) noexcept;
[[nodiscard]] const char* englishChannelsWord(Layout layout) noexcept;
[[nodiscard]] const char* englishCountWord(Layout layout) noexcept;
[[nodiscard]] const char* englishSubject(FileRole role) noexcept;

/// The message with its core arguments (as the core filled them in), in the user's language.
[[nodiscard]] std::string spokenMessage(Message message, std::span<const std::string> arguments);
/// The error's text in the user's language; its own text when it is none of the core's messages.
[[nodiscard]] std::string spokenText(const SplitError& error);
[[nodiscard]] std::string spokenText(const PlatformError& error);
/// How inspection's detection message reads in the user's language.
[[nodiscard]] std::string spokenDetection(std::string_view detectionMessage, Layout layout);

}  // namespace falbrin::cli
