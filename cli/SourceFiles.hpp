// SPDX-License-Identifier: MIT
#pragma once

#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "Arguments.hpp"

namespace falbrin::cli {

/// One source of a run: a file named on the command line, or one found in a folder named there.
struct SourceFile {
    std::string shown;           // as the user wrote it, or the folder as written joined with the name found
    std::filesystem::path url;   // absolute
    std::exception_ptr failure;  // set for a folder that gave no file: that argument's failure

    /// Throws the argument's failure, if it has one.
    void throwIfFailed() const;
};

/// The command's sources in argument order. A folder stands for the WAVE files in it (.wav, .bwf
/// and .rf64 in any case), in byte order of their paths, with `recursive` at every depth; hidden
/// work folders of an export (.falbrin-*) are never entered and links to folders never followed.
/// A folder without such a file, or one that cannot be read, is a failure of that argument alone.
[[nodiscard]] std::vector<SourceFile> expandSources(const SourceArguments& arguments);

/// True for the names the folders are searched for: .wav, .bwf, .rf64, in any case.
[[nodiscard]] bool hasWaveExtension(const std::filesystem::path& path);

}  // namespace falbrin::cli
