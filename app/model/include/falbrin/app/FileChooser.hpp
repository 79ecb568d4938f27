// SPDX-License-Identifier: MIT
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace falbrin::app {

/// File types a chooser may offer. The platform presents each as it sees fit.
enum class ChooserFileType {
    wave,  // WAVE audio: .wav, .wave
    bwf,   // Broadcast WAVE by extension: .bwf
    rf64,  // 64-bit WAVE by extension: .rf64
    html,  // a page: .html
};

/// File-name extensions of a type, lower case, without the dot.
[[nodiscard]] std::vector<std::string_view> extensions(ChooserFileType type);

/// Everything a modal open or save panel is configured with.
struct ChooserRequest {
    std::string message;                // the line shown above the browser
    std::optional<std::string> prompt;  // confirm button text; the platform's own when absent
    bool canChooseFiles = true;
    bool canChooseDirectories = false;
    bool canCreateDirectories = false;
    bool allowsMultipleSelection = false;
    std::vector<ChooserFileType> allowedTypes;       // empty: no filter
    std::optional<std::filesystem::path> directory;  // start folder; the platform's default when absent
    // A save panel proposing this file name in `directory`: the answer names a file that need not
    // exist, and the panel never offers to replace one that does (whoever writes refuses it).
    std::optional<std::string> saveName;
};

/// Modal file and folder chooser.
class FileChooser {
public:
    FileChooser() = default;
    FileChooser(const FileChooser&) = delete;
    FileChooser& operator=(const FileChooser&) = delete;
    virtual ~FileChooser() = default;

    /// Shows the chooser modally on the main thread and blocks until the user answers. Returns the
    /// chosen location, or none when the user cancels.
    virtual std::optional<std::filesystem::path> runModal(const ChooserRequest& request) = 0;
};

}  // namespace falbrin::app
