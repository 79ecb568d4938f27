// SPDX-License-Identifier: MIT
#include "HandOverMessage.hpp"

#include <stdexcept>

namespace falbrin::app::handover {
namespace {

void appendU32(std::string& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) {
        out += static_cast<char>((value >> shift) & 0xFFU);
    }
}

std::uint32_t readU32(std::string_view bytes) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) {
        value = (value << 8) | static_cast<unsigned char>(bytes[static_cast<std::size_t>(i)]);
    }
    return value;
}

bool carriesBytes(std::string_view bytes) {
    return !bytes.empty() && bytes.size() <= maximumPathBytes && bytes.find('\0') == std::string_view::npos &&
           std::filesystem::path(std::string(bytes)).is_absolute();
}

std::filesystem::path pathFromBytes(const std::string& bytes) {
#if defined(_WIN32)
    return std::filesystem::path(std::u8string(bytes.begin(), bytes.end()));
#else
    return std::filesystem::path(bytes);
#endif
}

}  // namespace

std::string pathBytes(const std::filesystem::path& path) {
#if defined(_WIN32)
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
#else
    return path.native();
#endif
}

bool canCarry(const std::filesystem::path& path) { return carriesBytes(pathBytes(path)); }

std::string encodeRequest(const std::vector<std::filesystem::path>& files) {
    if (files.size() > maximumFiles) {
        throw std::invalid_argument("too many files for one hand-over");
    }
    std::string out(magic);
    out += static_cast<char>(version);
    appendU32(out, static_cast<std::uint32_t>(files.size()));
    for (const auto& file : files) {
        const std::string bytes = pathBytes(file);
        if (!carriesBytes(bytes)) {
            throw std::invalid_argument("a hand-over carries absolute paths of 1 to 4095 bytes without NUL");
        }
        appendU32(out, static_cast<std::uint32_t>(bytes.size()));
        out += bytes;
    }
    return out;
}

RequestParser::State RequestParser::fail() {
    state_ = State::invalid;
    pending_.clear();
    pending_.shrink_to_fit();
    files_.clear();
    return state_;
}

RequestParser::State RequestParser::feed(std::string_view bytes) {
    while (!bytes.empty()) {
        if (state_ != State::incomplete) {
            return fail();
        }
        // The field being read: the header, a length, or a path.
        std::size_t wanted = 4;
        if (!headerRead_) {
            wanted = headerBytes;
        } else if (length_ != 0) {
            wanted = length_;
        }
        const std::size_t taken = std::min(wanted - pending_.size(), bytes.size());
        pending_.append(bytes.substr(0, taken));
        bytes.remove_prefix(taken);
        // Whatever else knocks is told apart by its first bytes, without waiting for more.
        if (!headerRead_ && std::string_view(pending_).substr(0, magic.size()) != magic.substr(0, pending_.size())) {
            return fail();
        }
        if (pending_.size() < wanted) {
            break;
        }

        if (!headerRead_) {
            if (std::string_view(pending_).substr(0, magic.size()) != magic ||
                static_cast<unsigned char>(pending_[magic.size()]) != version) {
                return fail();
            }
            count_ = readU32(std::string_view(pending_).substr(magic.size() + 1));
            if (count_ > maximumFiles) {
                return fail();
            }
            headerRead_ = true;
        } else if (length_ == 0) {
            length_ = readU32(pending_);
            if (length_ == 0 || length_ > maximumPathBytes) {
                return fail();
            }
        } else {
            if (!carriesBytes(pending_)) {
                return fail();
            }
            files_.push_back(pathFromBytes(pending_));
            length_ = 0;
        }
        pending_.clear();
        if (headerRead_ && length_ == 0 && files_.size() == count_) {
            state_ = State::complete;
        }
    }
    return state_;
}

std::optional<std::vector<std::filesystem::path>> parseRequest(std::string_view bytes) {
    RequestParser parser;
    if (parser.feed(bytes) != RequestParser::State::complete) {
        return std::nullopt;
    }
    return parser.files();
}

}  // namespace falbrin::app::handover
