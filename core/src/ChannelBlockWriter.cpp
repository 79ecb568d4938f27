// SPDX-License-Identifier: MIT
#include "ChannelBlockWriter.hpp"

#include <algorithm>
#include <string>
#include <system_error>
#include <utility>

#include "OutputStatus.hpp"
#include "falbrin/core/Channel.hpp"

namespace falbrin::detail {

ChannelBlockWriter::ChannelBlockWriter(Layout layout, std::span<audiofile::File* const> outputs,
                                       std::span<const std::uint8_t* const> buffers, std::filesystem::path destination)
    : layout_(layout),
      outputs_(outputs.begin(), outputs.end()),
      buffers_(buffers.begin(), buffers.end()),
      destination_(std::move(destination)),
      queued_(outputs_.size()) {
    try {
        thread_ = std::jthread([this](const std::stop_token& stop) { run(stop); });
    } catch (const std::system_error&) {
        // No thread to be had: submit() writes on the caller's thread, as an export without overlap.
    }
}

ChannelBlockWriter::~ChannelBlockWriter() {
    if (!thread_.joinable()) {
        return;
    }
    thread_.request_stop();
    thread_.join();
}

void ChannelBlockWriter::acquire(std::size_t channel) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return failure_.has_value() || !queued_[channel].has_value(); });
    if (failure_) {
        raise(*failure_);
    }
}

void ChannelBlockWriter::submit(std::size_t channel, std::int64_t offset, std::uint32_t bytes) {
    const Job job{offset, bytes};
    if (!thread_.joinable()) {
        (void)perform(channel, job);
        return;
    }
    {
        const std::lock_guard lock(mutex_);
        queued_[channel] = job;
    }
    changed_.notify_all();
}

void ChannelBlockWriter::drain() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] {
        return failure_.has_value() || std::none_of(queued_.begin(), queued_.end(),
                                                    [](const std::optional<Job>& job) { return job.has_value(); });
    });
    if (failure_) {
        raise(*failure_);
    }
}

void ChannelBlockWriter::run(const std::stop_token& stop) {
    // The caller fills and submits the buffers in channel order, so the writer takes them in that order.
    for (std::size_t channel = 0;; channel = (channel + 1) % outputs_.size()) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            // A stop leaves queued writes unwritten: the wait alone would still hand out a queued job.
            if (!changed_.wait(lock, stop, [&] { return queued_[channel].has_value(); }) || stop.stop_requested()) {
                return;
            }
            job = *queued_[channel];
        }
        if (!perform(channel, job)) {
            return;
        }
    }
}

bool ChannelBlockWriter::perform(std::size_t channel, const Job& job) noexcept {
    std::uint32_t written = job.bytes;
    const audiofile::Status status = audiofile::writeBytes(*outputs_[channel], job.offset, written, buffers_[channel]);
    const bool failed = status != audiofile::noErr || written < job.bytes;
    {
        const std::lock_guard lock(mutex_);
        if (failed) {
            failure_ = Failure{channel, status};
        } else {
            queued_[channel].reset();
        }
    }
    changed_.notify_all();
    return !failed;
}

void ChannelBlockWriter::raise(const Failure& failure) const {
    throwFailedWrite(failure.status, destination_, layout_.channels()[failure.channel].rawValue());
}

}  // namespace falbrin::detail
