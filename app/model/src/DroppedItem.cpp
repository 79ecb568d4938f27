// SPDX-License-Identifier: MIT
#include "falbrin/app/DroppedItem.hpp"

#include <cctype>

namespace falbrin::app {

namespace {

int hexValue(char c) noexcept {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

std::optional<std::string> percentDecoded(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != '%') {
            out += c;
            continue;
        }
        if (i + 2 >= text.size()) {
            return std::nullopt;
        }
        const int high = hexValue(text[i + 1]);
        const int low = hexValue(text[i + 2]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return out;
}

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) noexcept {
    if (text.size() < prefix.size()) {
        return false;
    }
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) {
            return false;
        }
    }
    return true;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) noexcept {
    return a.size() == b.size() && startsWithIgnoringCase(a, b);
}

}  // namespace

std::optional<std::filesystem::path> fileLocationFromData(std::string_view bytes) {
    // Drag sources often end the text with a line break (text/uri-list ends lines with CR LF).
    while (!bytes.empty() && (bytes.back() == '\n' || bytes.back() == '\r')) {
        bytes.remove_suffix(1);
    }
    if (bytes.empty() || bytes.find('\0') != std::string_view::npos) {
        return std::nullopt;
    }

    std::string_view encodedPath;
    if (startsWithIgnoringCase(bytes, "file:")) {
        // A URL holds no bare spaces, so trailing ones are padding; a bare path keeps its own.
        std::string_view rest = bytes.substr(5);
        while (!rest.empty() && rest.back() == ' ') {
            rest.remove_suffix(1);
        }
        if (rest.substr(0, 2) == "//") {
            rest.remove_prefix(2);
            const std::size_t slash = rest.find('/');
            if (slash == std::string_view::npos) {
                return std::nullopt;
            }
            const std::string_view host = rest.substr(0, slash);
            if (!host.empty() && !equalsIgnoringCase(host, "localhost")) {
                return std::nullopt;
            }
            rest.remove_prefix(slash);
        }
        // The query and fragment are not part of the file's path.
        encodedPath = rest.substr(0, rest.find_first_of("?#"));
        if (encodedPath.empty() || encodedPath.front() != '/') {
            return std::nullopt;
        }
        const std::optional<std::string> decoded = percentDecoded(encodedPath);
        if (!decoded || decoded->find('\0') != std::string::npos) {
            return std::nullopt;
        }
        std::string path = *decoded;
#ifdef _WIN32
        // "file:///C:/x" names "C:/x".
        if (path.size() >= 3 && path[2] == ':') {
            path.erase(0, 1);
        }
#endif
        return std::filesystem::path(path);
    }

    // A bare absolute path, as some drag sources deliver it; anything relative has no base to
    // resolve against.
    std::filesystem::path path{std::string(bytes)};
    if (!path.is_absolute()) {
        return std::nullopt;
    }
    return path;
}

}  // namespace falbrin::app
