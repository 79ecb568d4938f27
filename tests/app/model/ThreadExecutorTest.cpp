// SPDX-License-Identifier: MIT
#include "falbrin/app/ThreadExecutor.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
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

TEST(ThreadExecutor, DestructionDropsWaitingWorkAndJoinsItsThreads) {
    auto executor = std::make_unique<ThreadExecutor>(1, 1);
    executor->postToMain([] { FAIL() << "a dropped continuation ran"; });
    executor.reset();
}

TEST(ThreadExecutor, MayBeReleasedLastByOneOfItsOwnJobs) {
    // A job that briefly holds the executor can end up dropping the last reference on a worker
    // thread; that must neither join the worker from itself nor touch freed state afterwards.
    auto executor = std::make_shared<ThreadExecutor>(1, 1);
    std::promise<void> ownerLetGo;
    std::promise<void> released;
    std::future<void> ownerGone = ownerLetGo.get_future();
    std::future<void> done = released.get_future();
    executor->runInBackground(TaskPriority::userInitiated, [held = executor, &ownerGone, &released]() mutable {
        ownerGone.wait();
        held.reset();
        released.set_value();
    });
    executor.reset();
    ownerLetGo.set_value();
    done.wait();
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
