// SPDX-License-Identifier: MIT
#include "Translate.hpp"

#include <libintl.h>

#include <clocale>
#include <filesystem>
#include <system_error>

#include "Utf8.hpp"
#include "falbrin/core/Messages.hpp"

namespace falbrin::cli {

void bindCatalogues(const std::string& folder) {
    ::bindtextdomain(textDomain, folder.c_str());
    // The core's texts, the paths and the JSON are UTF-8 whatever the locale's own character set.
    ::bind_textdomain_codeset(textDomain, "UTF-8");
}

void useUserLanguage() {
    // LC_MESSAGES alone: LC_NUMERIC and LC_CTYPE stay "C", so printf's numbers keep their '.'
    // and nothing else the program does changes with the locale.
    std::setlocale(LC_MESSAGES, "");
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) {
        // FALBRIN_LOCALE_FROM_BIN is where share/locale lies from the program's folder, installed
        // or in the build tree (cli/CMakeLists.txt lays out the build tree's catalogue alike).
        bindCatalogues((program.parent_path() / FALBRIN_LOCALE_FROM_BIN).lexically_normal().string());
    }
}

std::string tr(const char* english) { return ::dgettext(textDomain, english); }

std::string trIn(const char* context, const char* english) {
    // gettext's msgctxt: the key is the context and the text joined by EOT.
    const std::string key = std::string(context) + '\004' + english;
    const char* found = ::dgettext(textDomain, key.c_str());
    return found == key.c_str() ? std::string(english) : std::string(found);
}

std::string fill(std::string_view text, std::initializer_list<std::string_view> arguments) {
    return fillPlaceholders(text, arguments);
}

namespace {

// The East Asian wide characters of the Basic Multilingual Plane: the CJK blocks, Hangul and the
// full-width forms.
bool isWide(std::string_view sequence) noexcept {
    const auto byte = [&sequence](std::size_t i) { return static_cast<unsigned char>(sequence[i]); };
    const unsigned point = ((byte(0) & 0x0Fu) << 12) | ((byte(1) & 0x3Fu) << 6) | (byte(2) & 0x3Fu);
    return (point >= 0x2E80 && point <= 0xA4CF) || (point >= 0xAC00 && point <= 0xD7A3) ||
           (point >= 0xF900 && point <= 0xFAFF) || (point >= 0xFE30 && point <= 0xFE4F) ||
           (point >= 0xFF00 && point <= 0xFF60) || (point >= 0xFFE0 && point <= 0xFFE6);
}

}  // namespace

std::size_t columnsOf(std::string_view text) {
    std::size_t columns = 0;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = utf8SequenceLength(text, at);
        columns += length == 3 && isWide(text.substr(at, 3)) ? 2 : 1;
        at += length == 0 ? 1 : length;
    }
    return columns;
}

std::string padded(std::string_view label, std::size_t columns) {
    const std::size_t used = columnsOf(label);
    return std::string(label) + std::string(used < columns ? columns - used : 1, ' ');
}

}  // namespace falbrin::cli
