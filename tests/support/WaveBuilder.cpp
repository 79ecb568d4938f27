// SPDX-License-Identifier: MIT
#include "WaveBuilder.hpp"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <random>
#include <stdexcept>
#include <system_error>

namespace falbrin::test {

namespace {

Bytes fourBytes(std::string_view text) {
    if (text.size() != 4) {
        throw std::invalid_argument("a chunk identifier has four bytes");
    }
    return Bytes(text.begin(), text.end());
}

void put(Bytes& out, const Bytes& piece) { out.insert(out.end(), piece.begin(), piece.end()); }

}  // namespace

Bytes le16(std::uint16_t v) { return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)}; }
Bytes be16(std::uint16_t v) { return {static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)}; }
Bytes le32(std::uint32_t v) {
    return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v >> 16),
            static_cast<std::uint8_t>(v >> 24)};
}
Bytes be32(std::uint32_t v) {
    return {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8),
            static_cast<std::uint8_t>(v)};
}
Bytes le64(std::uint64_t v) {
    Bytes out(8);
    for (std::size_t i = 0; i < 8; ++i) {
        out[i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
    return out;
}
Bytes concat(std::initializer_list<Bytes> pieces) {
    Bytes out;
    for (const Bytes& piece : pieces) {
        put(out, piece);
    }
    return out;
}
Bytes ascii(std::string_view text) { return Bytes(text.begin(), text.end()); }

WaveBuilder::WaveBuilder(Container container) : container_(container) {
    switch (container) {
    case Container::riff:
        header_ = ascii("RIFF");
        break;
    case Container::rf64:
        header_ = ascii("RF64");
        break;
    case Container::bw64:
        header_ = ascii("BW64");
        break;
    case Container::rifx:
        header_ = ascii("RIFX");
        break;
    }
    put(header_, Bytes(4, 0));
    put(header_, ascii("WAVE"));
}

Bytes WaveBuilder::u16(std::uint16_t value) const { return bigEndian() ? be16(value) : le16(value); }
Bytes WaveBuilder::u32(std::uint32_t value) const { return bigEndian() ? be32(value) : le32(value); }

WaveBuilder& WaveBuilder::identifier(std::string_view id) {
    const Bytes b = fourBytes(id);
    std::copy(b.begin(), b.end(), header_.begin());
    return *this;
}

WaveBuilder& WaveBuilder::form(std::string_view id) {
    const Bytes b = fourBytes(id);
    std::copy(b.begin(), b.end(), header_.begin() + 8);
    return *this;
}

WaveBuilder& WaveBuilder::containerSize(std::uint32_t size) {
    const Bytes b = u32(size);
    std::copy(b.begin(), b.end(), header_.begin() + 4);
    containerSizeSet_ = true;
    return *this;
}

void WaveBuilder::append(Bytes bytes, std::uint64_t zeroCount) { parts_.push_back(Part{std::move(bytes), zeroCount}); }

void WaveBuilder::appendHeader(std::string_view id, std::uint32_t size) {
    Bytes header = fourBytes(id);
    put(header, u32(size));
    append(std::move(header));
}

WaveBuilder& WaveBuilder::chunk(std::string_view id, const Bytes& payload) {
    if (payload.size() > 0xFFFFFFFFu) {
        throw std::invalid_argument("payload too large for a chunk");
    }
    return chunkWithSize(id, static_cast<std::uint32_t>(payload.size()), payload, payload.size() % 2 == 1);
}

WaveBuilder& WaveBuilder::chunk(std::string_view id, std::string_view payload) { return chunk(id, ascii(payload)); }

WaveBuilder& WaveBuilder::chunkWithSize(std::string_view id, std::uint32_t declaredSize, const Bytes& payload,
                                        bool pad) {
    Bytes out = fourBytes(id);
    put(out, u32(declaredSize));
    put(out, payload);
    if (pad) {
        out.push_back(0);
    }
    append(std::move(out));
    return *this;
}

WaveBuilder& WaveBuilder::raw(const Bytes& bytes) {
    append(bytes);
    return *this;
}

WaveBuilder& WaveBuilder::zeros(std::uint64_t count) {
    append({}, count);
    return *this;
}

WaveBuilder& WaveBuilder::fmt(int channels, std::uint32_t sampleRate, int bitsPerSample, SampleCoding coding) {
    const auto blockAlign = static_cast<std::uint16_t>(channels * ((bitsPerSample + 7) / 8));
    frameBytes_ = blockAlign;
    return chunk("fmt ", concat({u16(coding == SampleCoding::pcm ? 1 : 3), u16(static_cast<std::uint16_t>(channels)),
                                 u32(sampleRate), u32(sampleRate * blockAlign), u16(blockAlign),
                                 u16(static_cast<std::uint16_t>(bitsPerSample))}));
}

WaveBuilder& WaveBuilder::fmtExtensible(int channels, std::uint32_t sampleRate, int bitsPerSample, std::uint32_t mask,
                                        SampleCoding coding, int validBits, GuidLayout layout) {
    const auto blockAlign = static_cast<std::uint16_t>(channels * ((bitsPerSample + 7) / 8));
    frameBytes_ = blockAlign;
    // KSDATAFORMAT_SUBTYPE_PCM / _IEEE_FLOAT: {0000000c-0000-0010-8000-00AA00389B71}, c the format tag.
    const std::uint16_t code = coding == SampleCoding::pcm ? 1 : 3;
    const Bytes lastEight{0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    const Bytes subFormat = layout == GuidLayout::fieldsInContainerOrder
                                ? concat({u32(code), u16(0x0000), u16(0x0010), lastEight})
                                : concat({u16(code), le16(0x0000), le16(0x0000), le16(0x0010), lastEight});
    return chunk(
        "fmt ",
        concat({u16(0xFFFE), u16(static_cast<std::uint16_t>(channels)), u32(sampleRate), u32(sampleRate * blockAlign),
                u16(blockAlign), u16(static_cast<std::uint16_t>(bitsPerSample)), u16(22),
                u16(static_cast<std::uint16_t>(validBits == 0 ? bitsPerSample : validBits)), u32(mask), subFormat}));
}

WaveBuilder& WaveBuilder::ds64(std::uint64_t dataSize, std::uint64_t riffSize, std::uint64_t sampleCount) {
    return chunk("ds64", concat({le64(riffSize), le64(dataSize), le64(sampleCount), le32(0)}));
}

WaveBuilder& WaveBuilder::ds64Auto() {
    ds64(0);
    ds64Part_ = static_cast<std::ptrdiff_t>(parts_.size()) - 1;
    return *this;
}

WaveBuilder& WaveBuilder::data(const Bytes& payload) {
    dataSize_ = payload.size();
    return chunk("data", payload);
}

WaveBuilder& WaveBuilder::silence(std::uint64_t size, bool viaDs64) {
    if (!viaDs64 && size > 0xFFFFFFFFu) {
        throw std::invalid_argument("a data size beyond 32 bits needs ds64");
    }
    dataSize_ = size;
    appendHeader("data", viaDs64 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(size));
    append({}, size + (size % 2));
    return *this;
}

WaveBuilder& WaveBuilder::audio(std::uint32_t frames) {
    if (frameBytes_ == 0) {
        throw std::logic_error("audio() needs a format chunk first");
    }
    const std::uint64_t size = std::uint64_t{frames} * static_cast<std::uint64_t>(frameBytes_);
    Bytes payload(static_cast<std::size_t>(size));
    for (std::size_t i = 0; i < payload.size(); ++i) {
        payload[i] = static_cast<std::uint8_t>(i);
    }
    const bool wide = container_ == Container::rf64 || container_ == Container::bw64;
    dataSize_ = size;
    return chunkWithSize("data", wide ? 0xFFFFFFFFu : static_cast<std::uint32_t>(size), payload, size % 2 == 1);
}

WaveBuilder& WaveBuilder::ixml(std::string_view document) { return chunk("iXML", document); }
WaveBuilder& WaveBuilder::bext(const Bytes& payload) { return chunk("bext", payload); }
WaveBuilder& WaveBuilder::chan(const Bytes& payload) { return chunk("chan", payload); }

std::uint64_t WaveBuilder::size() const {
    std::uint64_t total = header_.size();
    for (const Part& part : parts_) {
        total += part.bytes.size() + part.zeros;
    }
    return total;
}

std::vector<std::pair<std::uint64_t, Bytes>> WaveBuilder::layout() const {
    const std::uint64_t total = size();
    std::vector<std::pair<std::uint64_t, Bytes>> pieces;
    Bytes header = header_;
    if (!containerSizeSet_) {
        const bool wide = container_ == Container::rf64 || container_ == Container::bw64;
        const Bytes field =
            u32(wide ? 0xFFFFFFFFu : static_cast<std::uint32_t>(std::min<std::uint64_t>(total - 8, 0xFFFFFFFFu)));
        std::copy(field.begin(), field.end(), header.begin() + 4);
    }
    pieces.emplace_back(0, std::move(header));
    std::uint64_t offset = header_.size();
    for (std::size_t i = 0; i < parts_.size(); ++i) {
        Bytes piece = parts_[i].bytes;
        if (static_cast<std::ptrdiff_t>(i) == ds64Part_) {
            const Bytes riff = le64(total - 8);
            const Bytes data = le64(dataSize_);
            std::copy(riff.begin(), riff.end(), piece.begin() + 8);
            std::copy(data.begin(), data.end(), piece.begin() + 16);
        }
        const std::uint64_t next = offset + piece.size() + parts_[i].zeros;
        if (!piece.empty()) {
            pieces.emplace_back(offset, std::move(piece));
        }
        offset = next;
    }
    return pieces;
}

Bytes WaveBuilder::bytes() const {
    const std::uint64_t total = size();
    if (total > (std::uint64_t{1} << 31)) {
        throw std::length_error("too large to build in memory; use writeTo");
    }
    Bytes out(static_cast<std::size_t>(total), 0);
    for (const auto& [at, piece] : layout()) {
        std::copy(piece.begin(), piece.end(), out.begin() + static_cast<std::ptrdiff_t>(at));
    }
    return out;
}

void WaveBuilder::writeTo(const std::filesystem::path& path) const {
    // Write everything but the zero runs, then extend the file: the runs stay unallocated holes.
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        if (!out) {
            throw std::system_error(errno, std::generic_category(), "cannot create " + path.string());
        }
        for (const auto& [at, piece] : layout()) {
            out.seekp(static_cast<std::streamoff>(at));
            out.write(reinterpret_cast<const char*>(piece.data()), static_cast<std::streamsize>(piece.size()));
        }
        out.flush();
        if (!out) {
            throw std::system_error(errno, std::generic_category(), "cannot write " + path.string());
        }
    }
    std::filesystem::resize_file(path, size());
}

void writeFile(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.flush();
    if (!out) {
        throw std::system_error(errno, std::generic_category(), "cannot write " + path.string());
    }
}

std::string ixmlTrackList(const std::vector<std::pair<std::string, std::string>>& tracks) {
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<BWFXML>\n<IXML_VERSION>2.10</IXML_VERSION>\n"
        "<TRACK_LIST>\n<TRACK_COUNT>" +
        std::to_string(tracks.size()) + "</TRACK_COUNT>\n";
    int position = 0;
    for (const auto& [index, name] : tracks) {
        ++position;
        xml += "<TRACK><CHANNEL_INDEX>" + std::to_string(position) + "</CHANNEL_INDEX>";
        if (!index.empty()) {
            xml += "<INTERLEAVE_INDEX>" + index + "</INTERLEAVE_INDEX>";
        }
        xml += "<NAME>" + name + "</NAME></TRACK>\n";
    }
    xml += "</TRACK_LIST>\n</BWFXML>\n";
    return xml;
}

Bytes chanPayload(std::uint32_t tag, std::uint32_t bitmap, const std::vector<std::uint32_t>& labels, bool bigEndian) {
    auto word = [bigEndian](std::uint32_t v) { return bigEndian ? be32(v) : le32(v); };
    Bytes out = concat({word(tag), word(bitmap), word(static_cast<std::uint32_t>(labels.size()))});
    for (std::uint32_t label : labels) {
        put(out, concat({word(label), word(0), word(0), word(0), word(0)}));
    }
    return out;
}

WaveBuilder master(int channels, Container container, int bitsPerSample, SampleCoding coding, std::uint32_t mask,
                   std::uint32_t sampleRate) {
    WaveBuilder builder(container);
    if (container == Container::rf64 || container == Container::bw64) {
        builder.ds64Auto();
    }
    if (mask != 0) {
        builder.fmtExtensible(channels, sampleRate, bitsPerSample, mask, coding);
    } else {
        builder.fmt(channels, sampleRate, bitsPerSample, coding);
    }
    return builder;
}

WaveBuilder fiveOne(Container container, int bitsPerSample, SampleCoding coding, std::uint32_t mask,
                    std::uint32_t sampleRate) {
    return master(6, container, bitsPerSample, coding, mask, sampleRate);
}

TemporaryDirectory::TemporaryDirectory() {
    std::random_device random;
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = "falbrin-test-" + std::to_string(random()) + std::to_string(random());
        std::filesystem::path candidate = base / name;
        if (std::filesystem::create_directory(candidate)) {
            path_ = std::move(candidate);
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary directory");
}

TemporaryDirectory::~TemporaryDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

}  // namespace falbrin::test
