// SPDX-License-Identifier: MIT
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace falbrin::app::handover {

/// Why a folder may or may not hold this user's hand-over socket.
enum class DirectoryCheck {
    privateToUser,  // a real folder owned by the user, mode 0700: nobody else may enter or replace it
    missing,
    notAFolder,    // a file, or a symbolic link (to anything)
    foreignOwner,  // another user made it and could replace what is in it
    openToOthers,  // its mode is not 0700
    unreadable,    // its attributes cannot be read
};

/// Checks `folder` itself (a symbolic link is not followed) for the user with id `userId`.
[[nodiscard]] DirectoryCheck checkPrivateDirectory(const std::filesystem::path& folder, unsigned userId);

/// The folder for the hand-over socket of user `userId`:
/// - `runtimeDirectory` (the value of XDG_RUNTIME_DIR; null or empty when unset) when it is
///   absolute and private to the user;
/// - otherwise `fallbackParent`/falbrin-UID, created with mode 0700 when missing; a folder already
///   there is used only when it is private to the user, since another user may have made it first.
/// None when neither can be used: the window then neither hands over nor listens.
[[nodiscard]] std::optional<std::filesystem::path> socketDirectory(const char* runtimeDirectory,
                                                                   const std::filesystem::path& fallbackParent,
                                                                   unsigned userId);

/// socketDirectory() for the calling user, with its XDG_RUNTIME_DIR and the system's temporary
/// folder ($TMPDIR when absolute, else "/tmp") as the fallback's parent.
[[nodiscard]] std::optional<std::filesystem::path> socketDirectoryOfThisUser();

/// The id of the user running this process.
[[nodiscard]] unsigned currentUserId() noexcept;

}  // namespace falbrin::app::handover
