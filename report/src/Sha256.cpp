// SPDX-License-Identifier: MIT
#include "falbrin/report/Sha256.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "falbrin/core/FileRadar.hpp"
#include "falbrin/core/PlatformError.hpp"

namespace falbrin::report {

namespace {

constexpr std::array<std::uint32_t, 64> roundConstants{
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// n must lie between 1 and 31: at 0 the left shift would be by 32, which is undefined for a 32-bit
// value. The callers here use 2 to 25.
constexpr std::uint32_t rotateRight(std::uint32_t x, int n) noexcept { return (x >> n) | (x << (32 - n)); }

/// Owns a descriptor opened for reading.
class ReadDescriptor {
public:
    explicit ReadDescriptor(const std::filesystem::path& path) noexcept
        : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
    // A copy would close the same descriptor twice.
    ReadDescriptor(const ReadDescriptor&) = delete;
    ReadDescriptor& operator=(const ReadDescriptor&) = delete;
    ~ReadDescriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    [[nodiscard]] int get() const noexcept { return fd_; }

private:
    int fd_;
};

}  // namespace

Sha256::Sha256() noexcept
    : state_{0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19} {}

// Mixes exactly 64 bytes at block into state_. All sums are meant to wrap modulo 2^32, which
// unsigned arithmetic guarantees.
void Sha256::compress(const std::uint8_t* block) noexcept {
    std::array<std::uint32_t, 64> w{};
    for (std::size_t t = 0; t < 16; ++t) {
        // Bytes are joined big-endian whatever the machine's order. They are widened before the
        // shift because a plain byte would become a signed int, which 24 places could overflow.
        w[t] = std::uint32_t{block[4 * t]} << 24 | std::uint32_t{block[4 * t + 1]} << 16 |
               std::uint32_t{block[4 * t + 2]} << 8 | std::uint32_t{block[4 * t + 3]};
    }
    // Each further word depends on four earlier ones, so the order must be ascending: w[16] takes
    // w[0], w[1], w[9] and w[14].
    for (std::size_t t = 16; t < 64; ++t) {
        const std::uint32_t s0 = rotateRight(w[t - 15], 7) ^ rotateRight(w[t - 15], 18) ^ (w[t - 15] >> 3);
        const std::uint32_t s1 = rotateRight(w[t - 2], 17) ^ rotateRight(w[t - 2], 19) ^ (w[t - 2] >> 10);
        w[t] = w[t - 16] + s0 + w[t - 7] + s1;
    }
    std::uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
    std::uint32_t e = state_[4], f = state_[5], g = state_[6], h = state_[7];
    for (std::size_t t = 0; t < 64; ++t) {
        const std::uint32_t sum1 = rotateRight(e, 6) ^ rotateRight(e, 11) ^ rotateRight(e, 25);
        const std::uint32_t choice = (e & f) ^ (~e & g);
        const std::uint32_t t1 = h + sum1 + choice + roundConstants[t] + w[t];
        const std::uint32_t sum0 = rotateRight(a, 2) ^ rotateRight(a, 13) ^ rotateRight(a, 22);
        const std::uint32_t majority = (a & b) ^ (a & c) ^ (b & c);
        const std::uint32_t t2 = sum0 + majority;
        // The letters move down one place, from h up to a, so that each is read before it is
        // overwritten. Only e and a receive new values.
        h = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    // The block's result is added to the state it started from, not stored over it, so blocks must
    // be compressed in input order.
    state_[0] += a;
    state_[1] += b;
    state_[2] += c;
    state_[3] += d;
    state_[4] += e;
    state_[5] += f;
    state_[6] += g;
    state_[7] += h;
}

// Takes input in pieces of any size, with the same digest as for one piece. Between calls buffer_
// holds the buffered_ bytes that do not yet fill a block. With 60 held and 100 arriving, 4
// complete the buffer, 64 are compressed straight from the input and 32 are kept.
void Sha256::update(std::span<const std::uint8_t> bytes) noexcept {
    length_ += bytes.size();
    std::size_t at = 0;
    if (buffered_ > 0) {
        const std::size_t taken = std::min(bytes.size(), buffer_.size() - buffered_);
        std::copy_n(bytes.begin(), taken, buffer_.begin() + static_cast<std::ptrdiff_t>(buffered_));
        buffered_ += taken;
        at = taken;
        if (buffered_ < buffer_.size()) {
            // Everything was taken and the block is still short; going on would overwrite the
            // start of the buffer.
            return;
        }
        compress(buffer_.data());
        buffered_ = 0;
    }
    for (; bytes.size() - at >= 64; at += 64) {
        compress(bytes.data() + at);
    }
    std::copy(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.end(), buffer_.begin());
    buffered_ = bytes.size() - at;
}

// Pads through update and reads the digest from state_. The state is not reset, so an object gives
// one digest and takes no input afterwards.
Sha256::Digest Sha256::finish() noexcept {
    // Taken before the padding goes through update, which adds to length_ too.
    const std::uint64_t bits = length_ * 8;
    // The padding: one bit, zeros up to 56 bytes into a block, then the length as 64 big-endian bits.
    std::array<std::uint8_t, 72> tail{0x80};
    // With 3 bytes held there are 52 zeros, and 3 + 1 + 52 + 8 = 64. With 56 held the length no
    // longer fits, so 63 zeros run into a second block: a tail of 72 bytes, the most there can be.
    // Either way the padding ends on a block's edge and nothing stays buffered.
    const std::size_t zeros = (buffered_ < 56 ? 56 : 120) - buffered_ - 1;
    for (int i = 0; i < 8; ++i) {
        tail[1 + zeros + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(bits >> (56 - 8 * i));
    }
    update(std::span(tail.data(), 1 + zeros + 8));
    Digest digest{};
    for (std::size_t i = 0; i < 8; ++i) {
        for (std::size_t j = 0; j < 4; ++j) {
            digest[4 * i + j] = static_cast<std::uint8_t>(state_[i] >> (24 - 8 * j));
        }
    }
    return digest;
}

std::string hexDigest(const Sha256::Digest& digest) {
    constexpr std::string_view digits = "0123456789abcdef";
    std::string text;
    for (const std::uint8_t byte : digest) {
        // High half first, so 0x0A gives "0a" and every byte gives two characters.
        text += digits[byte >> 4];
        text += digits[byte & 0xF];
    }
    return text;
}

// Hashes the file in pieces of up to 1 MiB, so memory use does not grow with its size. An empty
// file gives the digest of no bytes; open and read failures are thrown with their errno and the
// path.
Sha256::Digest sha256File(const std::filesystem::path& path, const std::function<bool()>& cancelled) {
    const ReadDescriptor file(path);
    if (file.get() < 0) {
        throw platformError(errno, path);
    }
    Sha256 hash;
    std::vector<std::uint8_t> block(1 << 20);
    for (;;) {
        // Asked before every read, also one repeated after a signal, so a cancellation waits for
        // one piece at most. An empty function means that the work cannot be cancelled.
        if (cancelled && cancelled()) {
            throw CancellationError();
        }
        const ssize_t got = ::read(file.get(), block.data(), block.size());
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            throw platformError(errno, path);
        }
        if (got == 0) {
            return hash.finish();
        }
        hash.update(std::span(block.data(), static_cast<std::size_t>(got)));
    }
}

}  // namespace falbrin::report
