// SPDX-License-Identifier: MIT
#include "falbrin/app/ThreadExecutor.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "WaveBuilder.hpp"
#include "falbrin/app/SplitModel.hpp"
#include "falbrin/app/testing/Doubles.hpp"

namespace falbrin::app {
namespace {

TEST(ThreadExecutor, RunsJobsOffTheMainThreadAndTheirContinuationsOnIt) {
    const auto executor = std::make_shared<ThreadExecutor>();
    const std::thread::id mainThread = std::this_thread::get_id();
    std::vector<int> order;
    std::atomic<int> offMain = 0;
    constexpr int kJobs = 20;
    for (int i = 0; i < kJobs; ++i) {
        const TaskPriority priority = i % 2 == 0 ? TaskPriority::userInitiated : TaskPriority::utility;
        executor->runInBackground(priority, [&, i] {
            if (std::this_thread::get_id() != mainThread) {
                ++offMain;
            }
            // Two continuations from one job keep their order.
            executor->postToMain([&order, i] { order.push_back(2 * i); });
            executor->postToMain([&order, i, mainThread] {
                EXPECT_EQ(std::this_thread::get_id(), mainThread);
                order.push_back(2 * i + 1);
            });
        });
    }
    executor->runUntil([&] { return order.size() == 2 * kJobs; });
    EXPECT_EQ(offMain.load(), kJobs);
    for (int i = 0; i < kJobs; ++i) {
        const auto first = std::find(order.begin(), order.end(), 2 * i);
        const auto second = std::find(order.begin(), order.end(), 2 * i + 1);
        EXPECT_LT(first, second) << i;
    }
    EXPECT_EQ(executor->runPending(), 0U);
}

/// Runs `atEnd` when the calling thread ends: a thread-local's destructor runs as its thread exits,
/// before a join of that thread returns.
void atThreadEnd(std::function<void()> atEnd) {
    struct Witness {
        std::function<void()> atEnd;
        Witness() = default;
        Witness(const Witness&) = delete;
        Witness& operator=(const Witness&) = delete;
        ~Witness() {
            if (atEnd) {
                atEnd();
            }
        }
    };
    thread_local Witness witness;
    witness.atEnd = std::move(atEnd);
}

/// Runs a utility job that notes the end of the utility worker through `atEnd`, and waits until it has.
void noteTheUtilityWorkersEnd(ThreadExecutor& executor, std::function<void()> atEnd) {
    std::promise<void> noted;
    executor.runInBackground(TaskPriority::utility, [&noted, atEnd = std::move(atEnd)]() mutable {
        atThreadEnd(std::move(atEnd));
        noted.set_value();
    });
    noted.get_future().wait();
}

TEST(ThreadExecutor, DestructionDropsWaitingWorkAndJoinsItsThreads) {
    auto executor = std::make_unique<ThreadExecutor>(1, 1);
    // The only user-initiated worker is held in a job until the utility worker has ended, which it
    // does only once the destructor stops the workers: the job queued behind it is still waiting then.
    const auto utilityEnded = std::make_shared<std::promise<void>>();
    const std::shared_future<void> utilityGone = utilityEnded->get_future().share();
    noteTheUtilityWorkersEnd(*executor, [utilityEnded] { utilityEnded->set_value(); });
    std::promise<void> holding;
    std::atomic<bool> heldJobEnded = false;
    executor->runInBackground(TaskPriority::userInitiated, [&holding, &heldJobEnded, utilityGone] {
        holding.set_value();
        utilityGone.wait();
        heldJobEnded = true;
    });
    holding.get_future().wait();

    // What is dropped must be destroyed without running: each holds a token whose release shows it.
    std::atomic<bool> waitingJobRan = false;
    std::atomic<bool> continuationRan = false;
    auto jobToken = std::make_shared<int>(0);
    auto continuationToken = std::make_shared<int>(0);
    const std::weak_ptr<int> job = jobToken;
    const std::weak_ptr<int> continuation = continuationToken;
    executor->runInBackground(TaskPriority::userInitiated,
                              [token = std::move(jobToken), &waitingJobRan] { waitingJobRan = true; });
    executor->postToMain([token = std::move(continuationToken), &continuationRan] { continuationRan = true; });

    executor.reset();
    EXPECT_TRUE(heldJobEnded) << "the destructor returned before the running job ended";
    EXPECT_FALSE(waitingJobRan);
    EXPECT_TRUE(job.expired()) << "the waiting job was kept";
    EXPECT_FALSE(continuationRan);
    EXPECT_TRUE(continuation.expired()) << "the continuation was kept";
}

TEST(ThreadExecutor, MayBeReleasedLastByOneOfItsOwnJobs) {
    // A job that briefly holds the executor can end up dropping the last reference on a worker
    // thread; that must neither join the worker from itself nor touch freed state afterwards.
    auto executor = std::make_shared<ThreadExecutor>(1, 1);
    const std::weak_ptr<ThreadExecutor> watch = executor;
    std::atomic<bool> utilityEnded = false;
    noteTheUtilityWorkersEnd(*executor, [&utilityEnded] { utilityEnded = true; });

    struct Seen {
        bool destroyed = false;      // the executor was gone once the job's release returned
        bool utilityJoined = false;  // the other worker had ended by then
        bool onAWorker = false;
    };
    std::promise<void> ownerLetGo;
    std::future<void> ownerGone = ownerLetGo.get_future();
    std::promise<Seen> released;
    std::future<Seen> done = released.get_future();
    const auto workerEnded = std::make_shared<std::promise<void>>();
    std::future<void> workerGone = workerEnded->get_future();
    const std::thread::id mainThread = std::this_thread::get_id();
    executor->runInBackground(TaskPriority::userInitiated, [held = executor, watch, workerEnded, mainThread,
                                                            &utilityEnded, &ownerGone, &released]() mutable {
        atThreadEnd([workerEnded] { workerEnded->set_value(); });
        ownerGone.wait();
        held.reset();
        released.set_value(Seen{watch.expired(), utilityEnded.load(), std::this_thread::get_id() != mainThread});
    });
    executor.reset();
    EXPECT_FALSE(watch.expired()) << "the job still holds the executor";
    ownerLetGo.set_value();
    const Seen seen = done.get();
    EXPECT_TRUE(seen.destroyed);
    EXPECT_TRUE(seen.utilityJoined);
    EXPECT_TRUE(seen.onAWorker);
    // The job's own worker, which could not be joined from itself, ends on its own once the job returns.
    workerGone.wait();
}

// The model on real threads: the same flow the window drives, with the test thread as main thread.
TEST(ThreadExecutor, DrivesTheModelThroughImportAnalysisAndExport) {
    namespace fs = std::filesystem;
    const falbrin::test::TemporaryDirectory directory;
    const fs::path source = directory / "threaded.wav";
    falbrin::test::fiveOne(falbrin::test::Container::rf64, 32, falbrin::test::SampleCoding::floatingPoint)
        .audio(48000)
        .writeTo(source);
    fs::create_directory(directory / "out");

    const auto executor = std::make_shared<ThreadExecutor>();
    const auto chooser = std::make_shared<testing::ScriptedFileChooser>();
    const auto browser = std::make_shared<testing::RecordingFileBrowser>();
    const auto model = SplitModel::create({.executor = executor,
                                           .fileChooser = chooser,
                                           .settings = std::make_shared<testing::MemorySettingsStore>(),
                                           .fileBrowser = browser,
                                           .core = CoreOperations::real()});

    model->load(source);
    executor->runUntil([&] { return !model->isLoading(); });
    ASSERT_TRUE(model->descriptor()) << model->error().value_or("");
    executor->runUntil([&] { return !model->radar().isAnalysing(); });
    ASSERT_TRUE(model->radar().isReady()) << *model->radar().failureMessage();
    EXPECT_EQ(model->pane(), SplitPane::radar);

    chooser->answer(directory / "out");
    model->chooseDestination();
    executor->runUntil([&] { return !model->isExporting(); });
    ASSERT_TRUE(model->result()) << model->error().value_or("");
    EXPECT_EQ(model->progress(), 1.0);
    for (const fs::path& file : model->result()->files) {
        EXPECT_TRUE(fs::is_regular_file(file)) << file;
    }
}

}  // namespace
}  // namespace falbrin::app
