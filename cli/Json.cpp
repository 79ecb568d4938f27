// SPDX-License-Identifier: MIT
#include "Json.hpp"

#include <array>
#include <charconv>
#include <cmath>

#include "Base64.hpp"
#include "Utf8.hpp"

namespace falbrin::cli {

namespace {

void appendUnicodeEscape(std::string& out, unsigned code) {
    static constexpr char hex[] = "0123456789abcdef";
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) {
        out.push_back(hex[(code >> shift) & 0xF]);
    }
}

// The code point of a well-formed sequence.
unsigned codePoint(std::string_view sequence) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned>(static_cast<unsigned char>(sequence[i])); };
    switch (sequence.size()) {
    case 1:
        return byte(0);
    case 2:
        return (byte(0) & 0x1F) << 6 | (byte(1) & 0x3F);
    case 3:
        return (byte(0) & 0x0F) << 12 | (byte(1) & 0x3F) << 6 | (byte(2) & 0x3F);
    default:
        return (byte(0) & 0x07) << 18 | (byte(1) & 0x3F) << 12 | (byte(2) & 0x3F) << 6 | (byte(3) & 0x3F);
    }
}

}  // namespace

std::string jsonString(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + 2);
    out.push_back('"');
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t length = utf8SequenceLength(bytes, at);
        if (length == 0) {
            out += "\xEF\xBF\xBD";  // U+FFFD for each byte that is not UTF-8
            ++at;
            continue;
        }
        const std::string_view sequence = bytes.substr(at, length);
        at += length;
        const char c = sequence[0];
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        default: {
            // Every other control character (C0, DEL, C1) and the two line separators JavaScript
            // once refused in strings are escaped; the rest of UTF-8 passes through.
            const unsigned code = codePoint(sequence);
            if (code < 0x20 || (code >= 0x7F && code <= 0x9F) || code == 0x2028 || code == 0x2029) {
                appendUnicodeEscape(out, code);
            } else {
                out.append(sequence);
            }
        }
        }
    }
    out.push_back('"');
    return out;
}

std::string jsonNumber(double value) {
    if (!std::isfinite(value)) {
        return "null";
    }
    std::array<char, 32> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    return std::string(buffer.data(), result.ptr);
}

std::string jsonNumber(std::int64_t value) { return std::to_string(value); }

std::string jsonFloat(float value) {
    if (!std::isfinite(value)) {
        return "null";
    }
    std::array<char, 32> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    return std::string(buffer.data(), result.ptr);
}

std::string jsonFloat(const std::optional<float>& value) { return value ? jsonFloat(*value) : "null"; }

void JsonObject::key(std::string_view name) {
    if (text_.size() > 1) {
        text_ += ", ";
    }
    text_ += jsonString(name);
    text_ += ": ";
}

JsonObject& JsonObject::add(std::string_view name, std::string_view text) {
    key(name);
    text_ += jsonString(text);
    return *this;
}

JsonObject& JsonObject::add(std::string_view name, double number) {
    key(name);
    text_ += jsonNumber(number);
    return *this;
}

JsonObject& JsonObject::add(std::string_view name, std::int64_t number) {
    key(name);
    text_ += jsonNumber(number);
    return *this;
}

JsonObject& JsonObject::add(std::string_view name, bool value) {
    key(name);
    text_ += value ? "true" : "false";
    return *this;
}

JsonObject& JsonObject::addNull(std::string_view name) {
    key(name);
    text_ += "null";
    return *this;
}

JsonObject& JsonObject::addPath(std::string_view name, const std::filesystem::path& path) {
    const std::string& bytes = path.native();
    add(name, bytes);
    if (!isValidUtf8(bytes)) {
        add(std::string(name) + "Base64", base64(bytes));
    }
    return *this;
}

JsonObject& JsonObject::addPaths(std::string_view name, const std::vector<std::filesystem::path>& paths) {
    std::vector<std::string> texts;
    std::vector<std::string> encoded;
    bool allUtf8 = true;
    for (const auto& path : paths) {
        texts.push_back(jsonString(path.native()));
        encoded.push_back(jsonString(base64(path.native())));
        allUtf8 = allUtf8 && isValidUtf8(path.native());
    }
    addRaw(name, jsonArray(texts));
    if (!allUtf8) {
        addRaw(std::string(name) + "Base64", jsonArray(encoded));
    }
    return *this;
}

JsonObject& JsonObject::addRaw(std::string_view name, std::string_view json) {
    key(name);
    text_ += json;
    return *this;
}

std::string jsonArray(const std::vector<std::string>& elements) {
    std::string out = "[";
    for (std::size_t i = 0; i < elements.size(); ++i) {
        if (i > 0) {
            out += ", ";
        }
        out += elements[i];
    }
    out += "]";
    return out;
}

}  // namespace falbrin::cli
