// SPDX-License-Identifier: MIT
// Inspection of a file made from the fuzz input: whatever the bytes, inspection ends in a
// descriptor, a SplitError or the platform's error; never a crash, a hang or unbounded memory.

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "falbrin/core/AudioSplitter.hpp"
#include "falbrin/core/IXMLTracks.hpp"
#include "falbrin/core/Layout.hpp"
#include "falbrin/core/OpenAudioFile.hpp"
#include "falbrin/core/SplitError.hpp"
#include "falbrin/core/WaveMetadata.hpp"

namespace {

// One scratch file per fuzzing process, rewritten for every input.
struct Scratch {
    std::filesystem::path path;
    int fd = -1;
    Scratch() {
        std::string name = (std::filesystem::temp_directory_path() / "fuzz-inspect-XXXXXX").string();
        fd = ::mkstemp(name.data());
        if (fd < 0) {
            std::abort();
        }
        path = name;
    }
    ~Scratch() {
        ::close(fd);
        std::filesystem::remove(path);
    }
    void write(const std::uint8_t* data, std::size_t size) const {
        if (::ftruncate(fd, 0) != 0) {
            std::abort();
        }
        std::size_t done = 0;
        while (done < size) {
            const ssize_t n = ::pwrite(fd, data + done, size - done, static_cast<off_t>(done));
            if (n <= 0) {
                std::abort();
            }
            done += static_cast<std::size_t>(n);
        }
    }
};

const Scratch& scratch() {
    static const Scratch file;
    return file;
}

void readAllAudio(const std::filesystem::path& path, std::int64_t audioBytes) {
    falbrin::OpenAudioFile file = falbrin::OpenAudioFile::open(path);
    std::vector<std::uint8_t> buffer(4096);
    std::int64_t start = 0;
    for (int block = 0; block < 64 && start <= audioBytes; ++block) {
        auto count = static_cast<std::uint32_t>(buffer.size());
        const falbrin::audiofile::Status status = falbrin::audiofile::readBytes(file.id(), start, count, buffer.data());
        if (count > buffer.size()) {
            std::abort();
        }
        if (status != falbrin::audiofile::noErr) {
            break;
        }
        start += count;
    }
    (void)file.close();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Scratch& file = scratch();
    file.write(data, size);

    // The walk over a file and over the same bytes in memory must agree.
    std::optional<falbrin::WaveMetadata> fromMemory;
    try {
        fromMemory = falbrin::WaveMetadata::read(std::span(data, size));
    } catch (const falbrin::SplitError&) {
    }
    try {
        const falbrin::WaveMetadata fromFile = falbrin::WaveMetadata::read(file.path);
        if (!fromMemory || !(*fromMemory == fromFile)) {
            std::abort();
        }
    } catch (const falbrin::SplitError&) {
        if (fromMemory) {
            std::abort();
        }
    }

    try {
        const falbrin::AudioDescriptor descriptor = falbrin::AudioSplitter::inspect(file.path);
        if (descriptor.audioBytes <= 0 ||
            descriptor.frames * descriptor.channelCount() * descriptor.bytesPerSample != descriptor.audioBytes) {
            std::abort();
        }
        // A detected order is one of the file's own layout, never another's.
        if (descriptor.detectedOrder && !descriptor.layout.isCompleteOrder(*descriptor.detectedOrder)) {
            std::abort();
        }
        if (descriptor.metadataConflict && descriptor.detectedOrder) {
            std::abort();
        }
        if (descriptor.detectionMessage.empty()) {
            std::abort();
        }
        readAllAudio(file.path, descriptor.audioBytes);
    } catch (const falbrin::SplitError& error) {
        if (error.errorDescription().empty()) {
            std::abort();
        }
    } catch (const std::system_error&) {
    }

    // The iXML reader on the raw input, as if it were a payload.
    for (const falbrin::Layout layout : falbrin::Layout::allCases()) {
        (void)falbrin::IXMLTracks::readBytes(std::span(data, size), layout);
    }
    return 0;
}
