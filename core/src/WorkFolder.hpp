// SPDX-License-Identifier: MIT
#pragma once

// The hidden folder an export writes its mono files into before they are published, and the
// bookkeeping that lets every export see the work folders of the others in the same destination.
//
// A work folder is a real folder named ".falbrin-" + a canonical upper-case UUID. Its export keeps
// an exclusive flock(2) on the folder itself from just after making it until the folder is removed
// or published, so the kernel drops the lock however the process ends: a work folder whose lock is
// free was left by an export that was killed, crashed or lost its power. The folder is its own
// marker, so it stays recognisable in every state an export can leave it in, from the moment it is
// made (empty) to the moment before its last name goes.
//
// Another export removes such a folder only when it holds the folder's lock, the folder belongs to
// the same user (the effective id; root's exports remove only root's folders), and the folder holds
// nothing but what an export writes: the claim file, the mono files "<stem>.<label>.wav" of one stem
// name, whatever the labels' layout, and, from earlier versions, their lock files. Anything else
// keeps the whole folder untouched: it may be the user's. The audio files go first, then the claim,
// then the folder, and the lock is released only after the folder is gone.
//
// The claim file carries the bytes its export still means to write, so that exports running side
// by side into one destination reserve their space from each other.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "FileSystem.hpp"

namespace falbrin::detail {

inline constexpr std::string_view workFolderPrefix = ".falbrin-";
inline constexpr std::string_view claimFileName = ".falbrin-export.claim";
/// The lock file earlier versions kept (and locked) instead of locking the folder; its pending name
/// adds ".new".
inline constexpr std::string_view legacyLockName = ".falbrin-export.lock";

/// True only for ".falbrin-" followed by a UUID in its canonical upper-case text form.
[[nodiscard]] bool isWorkFolderName(std::string_view name) noexcept;

/// A fresh name of that form: ".falbrin-" + a new random UUID.
[[nodiscard]] std::string newWorkFolderName();

/// The stem of "<stem>.<channel label>.wav", the name of one of an export's mono files; none for
/// any other name.
[[nodiscard]] std::optional<std::string_view> monoFileStem(std::string_view name) noexcept;

/// One export's work folder, locked while this object lives. Unless it was published, the folder
/// is removed with the export's files in it when the object goes, and only then is the lock released.
class WorkFolder {
public:
    /// Makes destination/.falbrin-<UUID> (no intermediate folders) and takes its lock. Throws
    /// PlatformError, naming the destination, when the folder cannot be made. Where the file system
    /// offers no locks the folder goes without one: then it is never taken for abandoned.
    explicit WorkFolder(const std::filesystem::path& destination);
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;
    ~WorkFolder();

    [[nodiscard]] const std::filesystem::path& path() const noexcept { return path_; }
    [[nodiscard]] bool locked() const noexcept { return locked_; }

    /// Records in the claim file how many bytes this export will write in all.
    void announce(std::int64_t bytes) noexcept;

    /// Bytes the claim file itself takes on disk: the export's own bookkeeping, which its free-space
    /// test counts as its own.
    [[nodiscard]] std::int64_t claimFileBytes() const noexcept;

    /// Takes the claim file out of the folder, so that only the export's own files are published;
    /// the lock on the folder stays held until the object goes.
    void removeClaim() noexcept;

    /// The folder has been moved to its visible name `published`: it is no longer removed on
    /// destruction.
    void markPublished(const std::filesystem::path& published) noexcept;

    /// Takes the published folder out of sight again under a fresh work-folder name, so that it is
    /// removed on destruction like any unpublished work folder; where it cannot be moved, its files
    /// are removed where it stands.
    void withdraw() noexcept;

private:
    std::filesystem::path destination_;
    std::filesystem::path path_;
    fileops::UniqueFd folder_;  // holds the lock
    fileops::UniqueFd claim_;
    bool locked_ = false;
    bool removeOnDestruction_ = true;
};

/// Removes from `destination` every work folder whose lock is free, that belongs to this user and
/// holds nothing but an export's files (see above). Anything that is not provably such a folder is
/// left alone, as is any folder that cannot be examined or removed; nothing here fails.
void removeAbandonedWorkFolders(const std::filesystem::path& destination) noexcept;

/// The bytes that the exports still running into `destination`, other than the one working in
/// `own`, have announced and not yet written to disk.
[[nodiscard]] std::int64_t bytesClaimedByOtherExports(const std::filesystem::path& destination,
                                                      const std::filesystem::path& own) noexcept;

}  // namespace falbrin::detail
