// SPDX-License-Identifier: MIT
#pragma once

#include <filesystem>
#include <vector>

namespace falbrin::app {

/// The desktop's file browser.
class FileBrowser {
public:
    FileBrowser() = default;
    FileBrowser(const FileBrowser&) = delete;
    FileBrowser& operator=(const FileBrowser&) = delete;
    virtual ~FileBrowser() = default;

    /// Opens a file-browser window with exactly these files selected (not their folder). Called on
    /// the main thread; must not block on the browser.
    virtual void showItems(const std::vector<std::filesystem::path>& files) = 0;
};

}  // namespace falbrin::app
