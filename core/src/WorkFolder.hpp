// SPDX-License-Identifier: MIT
#pragma once

// The hidden folder an export writes its six files into before they are published, and the
// bookkeeping that lets every export see the work folders of the others in the same destination.
//
// A work folder is named ".falbrin-" + a canonical upper-case UUID and holds one lock file,
// ".falbrin-export.lock", on which its export keeps an exclusive flock(2) for its whole lifetime.
// The kernel drops that lock when the process ends in any way, so a work folder whose lock is free
// was left by an export that was killed, crashed or lost its power, and may be removed. A folder
// that lacks either mark (the exact name, the lock file) is never touched: it may be the user's.
// The lock file also carries the bytes its export still means to write, so that exports running
// side by side into one destination reserve their space from each other.

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "FileSystem.hpp"

namespace falbrin::detail {

inline constexpr std::string_view workFolderPrefix = ".falbrin-";
inline constexpr std::string_view workLockName = ".falbrin-export.lock";

/// True only for ".falbrin-" followed by a UUID in its canonical upper-case text form.
[[nodiscard]] bool isWorkFolderName(std::string_view name) noexcept;

/// A fresh name of that form: ".falbrin-" + a new random UUID.
[[nodiscard]] std::string newWorkFolderName();

/// One export's work folder, locked while this object lives. Unless it was published, the folder
/// is removed with everything in it when the object goes, and only then is the lock released.
class WorkFolder {
public:
    /// Makes destination/.falbrin-<UUID> (no intermediate folders) and takes its lock. Throws
    /// PlatformError, naming the destination, when the folder cannot be made. Where the file system
    /// offers no locks the folder goes without a lock file: then it is never taken for abandoned.
    explicit WorkFolder(const std::filesystem::path& destination);
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;
    ~WorkFolder();

    [[nodiscard]] const std::filesystem::path& path() const noexcept { return path_; }
    [[nodiscard]] bool locked() const noexcept { return lock_.valid(); }

    /// Records in the lock file how many bytes this export will write in all.
    void announce(std::int64_t bytes) noexcept;

    /// Bytes the lock file itself takes on disk: the export's own bookkeeping, which its free-space
    /// test counts as its own.
    [[nodiscard]] std::int64_t lockFileBytes() const noexcept;

    /// Takes the lock file's name out of the folder, so that only the export's own files are
    /// published; the lock itself stays held until the object goes.
    void removeLockName() noexcept;

    /// The folder has been moved to its visible name: it is no longer removed on destruction.
    void markPublished() noexcept { removeOnDestruction_ = false; }

private:
    std::filesystem::path path_;
    fileops::UniqueFd lock_;
    bool removeOnDestruction_ = true;
};

/// Removes from `destination` every work folder whose lock is free, with everything in it.
/// Anything that is not provably such a folder is left alone, as is any folder that cannot be
/// examined or removed; nothing here fails.
void removeAbandonedWorkFolders(const std::filesystem::path& destination) noexcept;

/// The bytes that the exports still running into `destination`, other than the one working in
/// `own`, have announced and not yet written to disk.
[[nodiscard]] std::int64_t bytesClaimedByOtherExports(const std::filesystem::path& destination,
                                                      const std::filesystem::path& own) noexcept;

}  // namespace falbrin::detail
