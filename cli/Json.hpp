// SPDX-License-Identifier: MIT
#pragma once

// Writes one JSON object per line, always valid UTF-8 whatever bytes it is given. Strings escape
// every control character; a byte that is not UTF-8 becomes U+FFFD, and a path whose bytes are not
// UTF-8 also travels exactly as base64 in a sibling key "<key>Base64". Numbers use the shortest text
// that reads back to the same double; non-finite numbers become null.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace falbrin::cli {

/// The JSON text of a string, quotes included: control characters (C0, DEL, C1) and U+2028/U+2029
/// as \uXXXX, each byte that is not part of well-formed UTF-8 as U+FFFD.
[[nodiscard]] std::string jsonString(std::string_view bytes);
/// The JSON text of a number; null when it is NaN or infinite.
[[nodiscard]] std::string jsonNumber(double value);
[[nodiscard]] std::string jsonNumber(std::int64_t value);
/// The shortest text that reads back as the same 32-bit float; null when it is NaN or infinite.
[[nodiscard]] std::string jsonFloat(float value);
/// jsonFloat of the value, or null when it is absent.
[[nodiscard]] std::string jsonFloat(const std::optional<float>& value);

class JsonObject {
public:
    JsonObject& add(std::string_view key, std::string_view text);
    JsonObject& add(std::string_view key, const char* text) { return add(key, std::string_view(text)); }
    JsonObject& add(std::string_view key, double number);
    JsonObject& add(std::string_view key, std::int64_t number);
    JsonObject& add(std::string_view key, int number) { return add(key, std::int64_t{number}); }
    JsonObject& add(std::string_view key, bool value);
    JsonObject& addNull(std::string_view key);
    /// A path as readable text under `key`, and when its bytes are not UTF-8 their exact copy in
    /// base64 under `key` + "Base64".
    JsonObject& addPath(std::string_view key, const std::filesystem::path& path);
    /// Paths as an array of readable texts under `key`, and when any is not UTF-8 an array of every
    /// one in base64 under `key` + "Base64", element for element.
    JsonObject& addPaths(std::string_view key, const std::vector<std::filesystem::path>& paths);
    /// A value that is already JSON text (an array, a nested object).
    JsonObject& addRaw(std::string_view key, std::string_view json);

    template <typename T>
    JsonObject& add(std::string_view key, const std::optional<T>& value) {
        return value ? add(key, *value) : addNull(key);
    }

    /// The object on one line, without a line break.
    [[nodiscard]] std::string str() const { return text_ + "}"; }

private:
    void key(std::string_view name);
    std::string text_ = "{";
};

/// A JSON array from element texts that are already JSON.
[[nodiscard]] std::string jsonArray(const std::vector<std::string>& elements);

}  // namespace falbrin::cli
