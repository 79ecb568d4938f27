// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace falbrin::app::handover {

// A later launch hands its files to the running window as one request:
//
//   "FBHO"            4 bytes, magic
//   version           1 byte, 1
//   count             u32 little-endian, 0..maximumFiles
//   count × (length   u32 little-endian, 1..maximumPathBytes
//            bytes)   the absolute path's native bytes, no NUL
//
// Lengths carry the path, so any byte but NUL may appear in a name (line breaks, bytes that are not
// UTF-8). Nothing may follow the last path. The window answers a request it took with the single
// byte `acknowledgement` and then closes; a launch that gets no answer opens a window of its own.

inline constexpr std::string_view magic = "FBHO";
inline constexpr std::uint8_t version = 1;
inline constexpr std::size_t maximumFiles = 16;
inline constexpr std::size_t maximumPathBytes = 4095;  // PATH_MAX less its terminator
inline constexpr std::size_t headerBytes = magic.size() + 1 + 4;
inline constexpr std::size_t maximumRequestBytes = headerBytes + maximumFiles * (4 + maximumPathBytes);
inline constexpr char acknowledgement = '\x06';

/// The bytes of a path as they travel: its native bytes (UTF-8 where paths are wide).
[[nodiscard]] std::string pathBytes(const std::filesystem::path& path);

/// Whether `path` can travel: absolute, no NUL, 1..maximumPathBytes bytes.
[[nodiscard]] bool canCarry(const std::filesystem::path& path);

/// The request carrying `files`. Throws std::invalid_argument when there are more than
/// maximumFiles or one cannot travel (see canCarry).
[[nodiscard]] std::string encodeRequest(const std::vector<std::filesystem::path>& files);

/// Reads one request as its bytes arrive, in pieces of any size. Holds at most maximumRequestBytes.
class RequestParser {
public:
    enum class State {
        incomplete,  // more bytes are needed
        complete,    // files() holds the request
        invalid,     // not a request (bad magic or version, a bad count or length, a relative path,
                     // a NUL, bytes after the end); stays invalid
    };

    /// Takes the next bytes. Once complete or invalid, any further byte makes it invalid.
    State feed(std::string_view bytes);

    [[nodiscard]] State state() const noexcept { return state_; }
    /// The files received so far; all of them once complete.
    [[nodiscard]] const std::vector<std::filesystem::path>& files() const noexcept { return files_; }

private:
    State fail();

    State state_ = State::incomplete;
    std::string pending_;  // bytes of the field being read
    bool headerRead_ = false;
    std::uint32_t count_ = 0;
    std::uint32_t length_ = 0;  // of the path being read; 0 while its length field is read
    std::vector<std::filesystem::path> files_;
};

/// Parses a whole request at once: its files, or none when the bytes are not exactly one request.
[[nodiscard]] std::optional<std::vector<std::filesystem::path>> parseRequest(std::string_view bytes);

}  // namespace falbrin::app::handover
