// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <csignal>

#include <QCoreApplication>
#include <QElapsedTimer>

#include "TerminationSignals.hpp"

namespace falbrin::app {
namespace {

volatile std::sig_atomic_t previousHandlerRan = 0;
extern "C" void previousHandler(int) { previousHandlerRan = 1; }

TEST(TerminationSignals, BringEachSignalToTheMainThreadAndGiveTheHandlersBack) {
    for (const int signalNumber : {SIGTERM, SIGHUP, SIGINT}) {
        struct sigaction previous {};
        previous.sa_handler = previousHandler;
        sigemptyset(&previous.sa_mask);
        struct sigaction saved {};
        ASSERT_EQ(::sigaction(signalNumber, &previous, &saved), 0);
        previousHandlerRan = 0;
        {
            const TerminationSignals watcher;
            std::vector<int> delivered;
            QObject::connect(&watcher, &TerminationSignals::terminationRequested,
                             [&](int number) { delivered.push_back(number); });
            ASSERT_EQ(::raise(signalNumber), 0);
            ASSERT_EQ(::raise(signalNumber), 0);
            QElapsedTimer elapsed;
            elapsed.start();
            while (delivered.size() < 2 && elapsed.elapsed() < 10000) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            }
            EXPECT_EQ(delivered, (std::vector<int>{signalNumber, signalNumber}));
            EXPECT_EQ(watcher.received(), signalNumber);
            EXPECT_EQ(previousHandlerRan, 0);
        }
        ASSERT_EQ(::raise(signalNumber), 0);
        EXPECT_EQ(previousHandlerRan, 1) << "the handler from before is back";
        ::sigaction(signalNumber, &saved, nullptr);
    }
}

}  // namespace
}  // namespace falbrin::app
