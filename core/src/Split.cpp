// SPDX-License-Identifier: MIT
#include <string>
#include <system_error>
#include <vector>

#include "ExportPCM.hpp"
#include "ExportPreflight.hpp"
#include "FileSystem.hpp"
#include "WorkFolder.hpp"
#include "falbrin/core/AudioSplitter.hpp"
#include "falbrin/core/NumberedName.hpp"
#include "falbrin/core/PlatformError.hpp"
#include "falbrin/core/SourceAttributes.hpp"
#include "falbrin/core/SplitError.hpp"

namespace falbrin {

namespace {

// Files and folders of the export are inside the destination, which is all the user chose and
// all that the error names.
void syncOrThrow(const std::filesystem::path& path, const std::filesystem::path& destination) {
    if (const std::error_code error = fileops::syncPath(path)) {
        throw platformError(error.value(), destination, FileRole::destination);
    }
}

}  // namespace

SplitResult AudioSplitter::split(const AudioDescriptor& descriptor, const ChannelOrder& order,
                                 const std::filesystem::path& destination, const ExportCancellation& cancellation,
                                 const std::function<void(double)>& progress) {
    if (descriptor.layout == Layout::mono) {
        throw SplitError::message(Message::monoSplit);
    }
    if (!descriptor.layout.isCompleteOrder(order)) {
        throw SplitError::message(Message::noOrder, {channelsWord(descriptor.layout)});
    }
    if (cancellation.isCancelled()) {
        throw SplitError::cancelled();
    }

    const AudioDescriptor fresh = inspect(descriptor.url);
    if (fresh.audioBytes != descriptor.audioBytes || fresh.sampleRate != descriptor.sampleRate ||
        fresh.layout != descriptor.layout || fresh.bitsPerChannel != descriptor.bitsPerChannel ||
        fresh.isFloat != descriptor.isFloat || fresh.sourceFileSize != descriptor.sourceFileSize ||
        fresh.sourceModificationDate != descriptor.sourceModificationDate) {
        throw SplitError::message(Message::sourceChanged);
    }

    detail::checkMonoFormat(fresh);
    const std::string baseName = descriptor.url.filename().stem().string();
    detail::checkDestination(destination, baseName, descriptor.url);
    // Work folders left by exports that were killed or lost their power would otherwise lie here
    // for ever, taking space that this export may need.
    detail::removeAbandonedWorkFolders(destination);
    detail::WorkFolder work(destination);
    const std::filesystem::path& temporary = work.path();

    std::vector<std::string> names;
    std::vector<std::filesystem::path> paths;
    for (const Channel channel : descriptor.layout.channels()) {
        names.push_back(baseName + "." + std::string(channel.rawValue()) + ".wav");
        paths.push_back(temporary / names.back());
    }

    // Exports running side by side into this destination reserve their space from each other.
    const detail::OutputPlace place{destination, [&](std::int64_t bytes) {
                                        work.announce(bytes);
                                        return detail::bytesClaimedByOtherExports(destination, temporary) -
                                               work.claimFileBytes();
                                    }};
    detail::exportPCM(descriptor, order, paths, cancellation, progress, place);
    if (cancellation.isCancelled()) {
        throw SplitError::cancelled();
    }

    const SourceAttributes now = sourceAttributes(descriptor.url);
    if (now.size != descriptor.sourceFileSize || now.modified != descriptor.sourceModificationDate) {
        throw SplitError::message(Message::sourceRewritten);
    }

    // A success must survive a power loss right after it is reported: the mono files, then their
    // names in the work folder, before the folder becomes visible.
    for (const std::filesystem::path& path : paths) {
        syncOrThrow(path, destination);
    }
    work.removeClaim();
    syncOrThrow(temporary, destination);

    std::filesystem::path published;
    for (unsigned long long attempt = 1;; ++attempt) {
        const std::filesystem::path target = destination / numberedName(baseName + "_stems", "", attempt);
        const std::error_code error = fileops::moveWithoutReplacing(temporary, target);
        if (!error) {
            published = target;
            break;
        }
        if (error != std::errc::file_exists) {
            throw platformError(error.value(), destination, FileRole::destination);
        }
    }
    work.markPublished(published);
    // A success is reported only once the new name itself survives a power loss. An export that
    // reports failure must not stand either, or a retry would make "NAME_stems (2)" beside it.
    if (const std::error_code error = fileops::syncPath(destination)) {
        work.withdraw();
        throw platformError(error.value(), destination, FileRole::destination);
    }

    progress(1.0);
    SplitResult result;
    result.directory = published;
    for (const std::string& name : names) {
        result.files.push_back(published / name);
    }
    result.frames = descriptor.frames;
    return result;
}

}  // namespace falbrin
