// SPDX-License-Identifier: MIT
#pragma once

// A document written beside where it goes, under a fresh name of its own, then given its name in one
// step that never replaces anything: an interrupted run leaves no half file, and nothing that
// stands under a name is lost. radar --svg and the loudness sheets are written this way.

#include <filesystem>
#include <string>
#include <string_view>

namespace falbrin::report {

class PartialFile {
public:
    /// Writes `bytes` to a new file "<beside>.partial-XXXXXX"; error() tells whether that worked.
    PartialFile(const std::filesystem::path& beside, std::string_view bytes) noexcept;
    PartialFile(const PartialFile&) = delete;
    PartialFile& operator=(const PartialFile&) = delete;
    /// Removes the partial file unless it was published.
    ~PartialFile();

    /// 0, or the errno of the failed write.
    [[nodiscard]] int error() const noexcept { return error_; }

    /// Gives the written file the name `path`: a hard link fails on a taken name; where the file
    /// system has no hard links the name is claimed with an exclusive create and the partial renamed
    /// over that empty file of our own. Returns 0 or an errno (EEXIST when the name is taken), and
    /// may be tried again under another name.
    [[nodiscard]] int publish(const std::filesystem::path& path) noexcept;

private:
    std::string partial_;
    int error_ = 0;
    bool present_ = false;
};

}  // namespace falbrin::report
