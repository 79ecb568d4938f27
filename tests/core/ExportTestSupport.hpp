// SPDX-License-Identifier: MIT
#pragma once

// Helpers of the export tests: a plain RIFF chunk list over a file's bytes, the peer tools they
// need (ffmpeg, sox, python3 with soundfile) and a snapshot of a folder tree.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Process.hpp"
#include "Told.hpp"
#include "WaveBuilder.hpp"

namespace falbrin::test {

using ByteVector = std::vector<std::uint8_t>;

[[nodiscard]] ByteVector readWholeFile(const std::filesystem::path& path);

struct RiffChunk {
    std::string id;
    std::uint64_t offset = 0;  // of the payload
    std::uint32_t size = 0;
};

/// The chunk list of a little-endian RIFF/WAVE file; fails the test on a malformed walk.
struct RiffFile {
    std::string identifier;
    std::uint32_t riffSize = 0;
    std::string form;
    std::vector<RiffChunk> chunks;
    ByteVector bytes;

    [[nodiscard]] static RiffFile read(const std::filesystem::path& path);
    [[nodiscard]] const RiffChunk* find(const std::string& id) const;
    [[nodiscard]] ByteVector payload(const RiffChunk& chunk) const;
    [[nodiscard]] std::uint32_t u32(std::uint64_t offset) const;
    [[nodiscard]] std::uint16_t u16(std::uint64_t offset) const;
};

/// The peer's full path on PATH; throws when it is not installed, so the test fails loudly.
[[nodiscard]] std::filesystem::path requireTool(const std::string& name);

/// A python3 that can import soundfile and numpy; throws when there is none.
[[nodiscard]] std::filesystem::path requirePythonWithSoundfile();

/// Runs `work` in a forked child, so that what it changes about its process (limits, privileges,
/// signal actions) stays there, and returns what it ended with: the exception's text, or
/// "succeeded". The child's own failures to start come back as a text too.
[[nodiscard]] std::string outcomeInChild(const std::function<void()>& work);

/// As outcomeInChild(), but what `work` ended with as the core told it (see toldBy()).
[[nodiscard]] Told toldInChild(const std::function<void()>& work);

/// Drops the privilege to read, write and search past file permissions (CAP_DAC_OVERRIDE,
/// CAP_DAC_READ_SEARCH), so that a test running as root meets permissions as a user does. For
/// use in a forked child only; false when the capabilities cannot be changed.
bool dropPermissionOverrides() noexcept;

/// Runs `work` in a forked child whose files may not grow past `fileSizeLimit` bytes (the limit
/// binds the whole process, hence the child), with SIGXFSZ ignored so that a write past the limit
/// fails (EFBIG) instead of ending the child, and returns what it ended with: the exception's
/// text, or "succeeded".
[[nodiscard]] std::string failureUnderFileSizeLimit(std::uint64_t fileSizeLimit, const std::function<void()>& work);

/// As failureUnderFileSizeLimit(), but what `work` ended with as the core told it (see toldBy()).
[[nodiscard]] Told toldUnderFileSizeLimit(std::uint64_t fileSizeLimit, const std::function<void()>& work);

/// Creates `file` and fills the rest of the volume holding it with its bytes.
void fillVolume(const std::filesystem::path& file);

/// Path → contents (folders map to "<dir>") of everything under `root`.
[[nodiscard]] std::map<std::string, std::string> snapshot(const std::filesystem::path& root);

/// Names directly inside `folder` that start with ".falbrin-".
[[nodiscard]] std::vector<std::string> hiddenExportFolders(const std::filesystem::path& folder);

/// A tmpfs of `bytes` mounted over a fresh folder for the object's lifetime. Mounting needs root
/// (or a mount namespace of one's own); where it is refused, mounted() is false and reason() says
/// why, so that the test can skip.
class SmallVolume {
public:
    explicit SmallVolume(std::uint64_t bytes);
    SmallVolume(const SmallVolume&) = delete;
    SmallVolume& operator=(const SmallVolume&) = delete;
    ~SmallVolume();

    /// Remounts the volume read-only; false (with reason()) when that is refused.
    bool makeReadOnly();

    [[nodiscard]] bool mounted() const noexcept { return mounted_; }
    [[nodiscard]] const std::string& reason() const noexcept { return reason_; }
    [[nodiscard]] const std::filesystem::path& path() const noexcept { return folder_.path(); }
    [[nodiscard]] std::filesystem::path operator/(std::string_view name) const { return folder_.path() / name; }

private:
    TemporaryDirectory folder_;
    std::string options_;
    bool mounted_ = false;
    std::string reason_;
};

}  // namespace falbrin::test
