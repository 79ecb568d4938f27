// SPDX-License-Identifier: MIT
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <span>
#include <stop_token>
#include <thread>
#include <vector>

#include "falbrin/core/AudioFileService.hpp"
#include "falbrin/core/Layout.hpp"

namespace falbrin::detail {

/// Writes the export's channel buffers, one per channel of the source's layout, to their outputs on
/// a thread of its own, in the layout's listing order, block after block, so that the copy into the
/// page cache overlaps the reading and extraction of the next block on the caller's thread.
///
/// Channel buffer i is the writer's from `submit(i, …)` until the write is done; the caller takes
/// it back with `acquire(i)` before filling it again. The first failed or short write stops the
/// writer (nothing is written after it), and the caller's next `acquire` or `drain` throws it as
/// the export reports it, through throwFailedWrite() with the channel and the destination.
/// Destruction stops the writer after the write in progress, leaving whatever is still queued
/// unwritten, and joins it.
class ChannelBlockWriter {
public:
    /// `outputs[i]` receives `buffers[i]`, which carries `layout.channels()[i]`; one of each per
    /// channel of the layout, and both must outlive the writer. `destination` is the folder the user
    /// chose, which failures of its volume name.
    ChannelBlockWriter(Layout layout, std::span<audiofile::File* const> outputs,
                       std::span<const std::uint8_t* const> buffers, std::filesystem::path destination);
    ChannelBlockWriter(const ChannelBlockWriter&) = delete;
    ChannelBlockWriter& operator=(const ChannelBlockWriter&) = delete;
    ~ChannelBlockWriter();

    /// Waits until buffer `channel` is no longer being written; throws the first write failure.
    void acquire(std::size_t channel);
    /// Queues `bytes` of buffer `channel` for its output at sample byte `offset`.
    void submit(std::size_t channel, std::int64_t offset, std::uint32_t bytes);
    /// Waits until every queued write is done; throws the first write failure.
    void drain();

private:
    struct Job {
        std::int64_t offset = 0;
        std::uint32_t bytes = 0;
    };
    struct Failure {
        std::size_t channel = 0;
        audiofile::Status status = audiofile::noErr;  // noErr: the write came back short
    };

    void run(const std::stop_token& stop);
    /// Writes one job and records its outcome; false once the writer has failed.
    bool perform(std::size_t channel, const Job& job) noexcept;
    [[noreturn]] void raise(const Failure& failure) const;

    Layout layout_;
    std::vector<audiofile::File*> outputs_;
    std::vector<const std::uint8_t*> buffers_;
    std::filesystem::path destination_;
    std::mutex mutex_;
    std::condition_variable_any changed_;
    std::vector<std::optional<Job>> queued_;
    std::optional<Failure> failure_;
    std::jthread thread_;  // last: joined before the members above go; none when writing inline
};

}  // namespace falbrin::detail
