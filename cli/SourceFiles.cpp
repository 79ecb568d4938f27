// SPDX-License-Identifier: MIT
#include "SourceFiles.hpp"

#include <algorithm>
#include <array>
#include <string_view>

#include "NormalPath.hpp"
#include "falbrin/core/PlatformError.hpp"
#include "falbrin/core/SplitError.hpp"

namespace falbrin::cli {

namespace {

namespace fs = std::filesystem;

bool isExportWorkFolder(const fs::path& path) { return path.filename().string().starts_with(".falbrin-"); }

// The WAVE files in `folder`; throws the platform's error when a folder on the way cannot be read,
// so that the argument fails rather than quietly losing part of its files.
std::vector<fs::path> waveFilesIn(const fs::path& folder, bool recursive) {
    std::vector<fs::path> found;
    std::error_code error;
    fs::path reading = folder;  // the folder the next step reads: the one a failure names
    const auto take = [&found](const fs::directory_entry& entry) {
        std::error_code ignored;
        if (hasWaveExtension(entry.path()) && entry.is_regular_file(ignored)) {
            found.push_back(entry.path());
        }
    };
    if (recursive) {
        fs::recursive_directory_iterator it(folder, error);
        for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
            std::error_code ignored;
            const bool descends = it->is_directory(ignored) && !it->is_symlink(ignored);
            if (descends && isExportWorkFolder(it->path())) {
                it.disable_recursion_pending();
                reading = it->path().parent_path();
                continue;
            }
            take(*it);
            reading = descends ? it->path() : it->path().parent_path();
        }
    } else {
        fs::directory_iterator it(folder, error);
        for (; !error && it != fs::directory_iterator(); it.increment(error)) {
            take(*it);
        }
    }
    if (error) {
        throw platformError(error.value(), absoluteNormalPath(reading));
    }
    // std::string compares its chars as unsigned, so this is the byte order of the paths.
    std::sort(found.begin(), found.end(), [](const fs::path& a, const fs::path& b) { return a.native() < b.native(); });
    return found;
}

fs::path absolutePath(const fs::path& path) { return absoluteNormalPath(path); }

}  // namespace

void SourceFile::throwIfFailed() const {
    if (failure) {
        std::rethrow_exception(failure);
    }
}

bool hasWaveExtension(const fs::path& path) {
    std::string extension = path.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    constexpr std::array<std::string_view, 3> accepted{".wav", ".bwf", ".rf64"};
    return std::find(accepted.begin(), accepted.end(), extension) != accepted.end();
}

std::vector<SourceFile> expandSources(const SourceArguments& arguments) {
    std::vector<SourceFile> sources;
    for (const std::string& argument : arguments.paths) {
        std::error_code ignored;
        if (!fs::is_directory(argument, ignored)) {
            sources.push_back(SourceFile{argument, absolutePath(argument), nullptr});
            continue;
        }
        try {
            const std::vector<fs::path> files = waveFilesIn(argument, arguments.recursive);
            if (files.empty()) {
                throw SplitError::message(Message::noSourcesInFolder, {absolutePath(argument).string()});
            }
            for (const fs::path& file : files) {
                sources.push_back(SourceFile{file.string(), absolutePath(file), nullptr});
            }
        } catch (...) {
            sources.push_back(SourceFile{argument, absolutePath(argument), std::current_exception()});
        }
    }
    return sources;
}

}  // namespace falbrin::cli
