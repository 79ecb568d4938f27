// SPDX-License-Identifier: MIT
#include "UnicodeText.hpp"

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>

#include <vector>

namespace falbrin::unicode {

namespace {

// Decodes UTF-8 into UTF-16, substituting U+FFFD for ill-formed sequences.
std::u16string toUtf16(std::string_view utf8) {
    std::u16string out;
    out.reserve(utf8.size());
    const auto* s = reinterpret_cast<const std::uint8_t*>(utf8.data());
    const auto length = static_cast<std::int32_t>(utf8.size());
    std::int32_t i = 0;
    while (i < length) {
        UChar32 c = 0;
        U8_NEXT_OR_FFFD(s, i, length, c);
        if (c <= 0xFFFF) {
            out.push_back(static_cast<char16_t>(c));
        } else {
            out.push_back(static_cast<char16_t>(U16_LEAD(c)));
            out.push_back(static_cast<char16_t>(U16_TRAIL(c)));
        }
    }
    return out;
}

void appendUtf8(std::string& out, UChar32 c) {
    char buffer[U8_MAX_LENGTH];
    std::int32_t n = 0;
    UBool error = false;
    U8_APPEND(buffer, n, U8_MAX_LENGTH, c, error);
    if (!error) {
        out.append(buffer, static_cast<std::size_t>(n));
    }
}

std::string toUtf8(const std::u16string& utf16) {
    std::string out;
    out.reserve(utf16.size());
    const auto length = static_cast<std::int32_t>(utf16.size());
    std::int32_t i = 0;
    while (i < length) {
        UChar32 c = 0;
        U16_NEXT(utf16.data(), i, length, c);
        appendUtf8(out, c);
    }
    return out;
}

}  // namespace

std::string upperCased(std::string_view utf8) {
    const std::u16string source = toUtf16(utf8);
    if (source.empty()) {
        return {};
    }
    // Full case mapping can lengthen text (ß → SS, ŉ → ʼN); ICU reports the length it needs.
    std::u16string upper(source.size() + 16, u'\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        UErrorCode status = U_ZERO_ERROR;
        const std::int32_t needed = u_strToUpper(upper.data(), static_cast<std::int32_t>(upper.size()), source.data(),
                                                 static_cast<std::int32_t>(source.size()), "", &status);
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            upper.assign(static_cast<std::size_t>(needed), u'\0');
            continue;
        }
        if (U_FAILURE(status)) {
            return std::string(utf8);
        }
        upper.resize(static_cast<std::size_t>(needed));
        return toUtf8(upper);
    }
    return std::string(utf8);
}

std::string lettersAndNumbers(std::string_view utf8) {
    std::string out;
    const auto* s = reinterpret_cast<const std::uint8_t*>(utf8.data());
    const auto length = static_cast<std::int32_t>(utf8.size());
    std::int32_t i = 0;
    while (i < length) {
        UChar32 c = 0;
        U8_NEXT_OR_FFFD(s, i, length, c);
        const auto mask = U_GET_GC_MASK(c);
        if ((mask & (U_GC_L_MASK | U_GC_N_MASK)) != 0) {
            appendUtf8(out, c);
        }
    }
    return out;
}

std::string_view trimmed(std::string_view utf8) {
    const auto* s = reinterpret_cast<const std::uint8_t*>(utf8.data());
    const auto length = static_cast<std::int32_t>(utf8.size());
    auto isSpace = [](UChar32 c) { return u_isUWhiteSpace(c) || c == 0x85 || c == 0x2028 || c == 0x2029; };
    std::int32_t begin = 0;
    while (begin < length) {
        std::int32_t next = begin;
        UChar32 c = 0;
        U8_NEXT(s, next, length, c);
        if (c < 0 || !isSpace(c)) {
            break;
        }
        begin = next;
    }
    std::int32_t end = length;
    while (end > begin) {
        std::int32_t previous = end;
        UChar32 c = 0;
        U8_PREV(s, begin, previous, c);
        if (c < 0 || !isSpace(c)) {
            break;
        }
        end = previous;
    }
    return utf8.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin));
}

}  // namespace falbrin::unicode
