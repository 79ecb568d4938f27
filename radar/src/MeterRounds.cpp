// SPDX-License-Identifier: MIT
// The standards meter's chunks in rounds of the worker pool: one thread (the caller alone), or
// three and more.
#include <algorithm>
#include <cstring>

#include "MeterSchedulers.hpp"
#include "StandardsMeter.hpp"

namespace ml = morvel::loudness;

namespace morvel::standards {

MeterRounds::MeterRounds(FalbrinMeter& meter) : meter_(meter) {
    const int shares = meter.pool_.shares();
    planTasks(shares);
    decodeInRounds_ = shares > 2;
    if (decodeInRounds_) {
        staging_.assign(
            static_cast<std::size_t>(meter.chunkFrames_) * static_cast<std::size_t>(meter.channelCount()) * 8, 0);
    }
}

void MeterRounds::planTasks(int shares) {
    // Relative costs per frame, as profiled on 5.1 noise, for a balanced static plan: the longest
    // first, each to the share with the least work so far. Share 0 is the caller's, which also reads
    // and decodes every block.
    constexpr int perRegister = 11;  // a weighing pass's register of four filters
    constexpr int radarWindows = 10;
    constexpr int perPeakChannel = 5;
    constexpr int callerReading = 16;
    constexpr int loudestWindow = 3;
    struct Costed {
        Task task;
        int cost;
    };
    std::vector<Costed> tasks;
    const auto& groups = meter_.groups_;
    for (std::size_t g = 0; g < groups.size(); ++g) {
        // A pass of up to two channels takes one register, of three or four two.
        int registers = 0;
        for (int left = groups[g].size; left > 0; left -= FalbrinMeter::passChannels) {
            registers += left <= 2 ? 1 : 2;
        }
        const bool feedsRadar = g == 0 && meter_.radarInWeighing_;
        tasks.push_back(
            {{Task::Kind::weigh, static_cast<int>(g)}, perRegister * registers + (feedsRadar ? radarWindows : 0)});
    }
    // The radar's windows, where the weighing does not feed them, and the rest of the combination
    // (the meter's frame powers and its loudest window) are tasks of their own, on different shares.
    const int summed = static_cast<int>(meter_.weightedSlots().size()) - groups.front().size;
    const bool feedsRadar = meter_.radar_ != nullptr && !meter_.radarInWeighing_;
    if (feedsRadar) {
        tasks.push_back({{Task::Kind::feedRadar, 0}, radarWindows + summed});
    }
    tasks.push_back({{Task::Kind::combine, 0}, loudestWindow + summed});
    for (int k = 0; k < meter_.channelCount(); ++k) {
        tasks.push_back({{Task::Kind::peaks, k}, perPeakChannel});
    }
    plan_.assign(static_cast<std::size_t>(shares), {});
    std::stable_sort(tasks.begin(), tasks.end(), [](const Costed& a, const Costed& b) { return a.cost > b.cost; });
    std::vector<int> load(static_cast<std::size_t>(shares), 0);
    load[0] = shares > 1 ? callerReading : 0;
    for (const Costed& costed : tasks) {
        const auto least = static_cast<std::size_t>(std::min_element(load.begin(), load.end()) - load.begin());
        plan_[least].push_back(costed.task);
        load[least] += costed.cost;
    }
}

void MeterRounds::take(const unsigned char* data, int count, int at, ml::SampleFormat format) noexcept {
    // Decoded into the buffer set the threads are not working on, while they work.
    if (!decodeInRounds_) {
        meter_.decodeInto(data, count, at, format);
        return;
    }
    const auto frameBytes = static_cast<std::size_t>(meter_.channelCount() * ml::traitsOf(format).width);
    std::memcpy(staging_.data() + static_cast<std::size_t>(at) * frameBytes, data,
                static_cast<std::size_t>(count) * frameBytes);
    stagingFormat_ = format;
}

bool MeterRounds::accepts(ml::SampleFormat format) const noexcept {
    return !decodeInRounds_ || format == stagingFormat_;
}

void MeterRounds::chunkFilled(int count) noexcept {
    WorkerPool& pool = meter_.pool_;
    pool.wait();  // the threads are done with the last chunk and its buffers
    if (decodeInRounds_) {
        staged_ = count;
        pool.start(&MeterRounds::runDecode, this);
        pool.wait();
    }
    FalbrinMeter::Chunk& c = meter_.prepareChunk(count);
    c.previousSet = lastDispatchedSet_;
    lastDispatchedSet_ = c.set;
    roundSet_ = c.set;
    pool.start(&MeterRounds::runRound, this);
    if (c.last) {
        pool.wait();
        meter_.combine(c);
        lastDispatchedSet_ = -1;
    }
}

void MeterRounds::runDecode(void* context, int thread) noexcept {
    auto& rounds = *static_cast<MeterRounds*>(context);
    FalbrinMeter& meter = rounds.meter_;
    for (int position = thread; position < meter.channelCount(); position += meter.pool_.shares()) {
        meter.decodePositionInto(rounds.staging_.data(), rounds.staged_, position, rounds.stagingFormat_);
    }
}

void MeterRounds::runRound(void* context, int thread) noexcept {
    auto& rounds = *static_cast<MeterRounds*>(context);
    FalbrinMeter& meter = rounds.meter_;
    const FalbrinMeter::Chunk& c = meter.chunks_[static_cast<std::size_t>(rounds.roundSet_)];
    for (const Task& task : rounds.plan_[static_cast<std::size_t>(thread)]) {
        switch (task.kind) {
        case Task::Kind::weigh:
            meter.weighGroup(meter.groups_[static_cast<std::size_t>(task.index)], c);
            break;
        case Task::Kind::peaks:
            meter.scanPeaks(task.index, c);
            break;
        case Task::Kind::combine:
            if (c.previousSet >= 0) {
                meter.combine(meter.chunks_[static_cast<std::size_t>(c.previousSet)], false);
            }
            break;
        case Task::Kind::feedRadar:
            if (c.previousSet >= 0) {
                meter.feedRadar(meter.chunks_[static_cast<std::size_t>(c.previousSet)]);
            }
            break;
        }
    }
}

}  // namespace morvel::standards
