// WorkerThread: start, stop request, waiting, restart, the stop event, and an escaping
// exception.
#include "WorkerThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

namespace {

class PollingWorker : public WorkerThread {
public:
    ~PollingWorker() override { WaitForExit(); }
    std::atomic<int> runs{0};
    std::atomic<bool> inBody{false};
    bool throwInBody = false;

protected:
    DWORD Execute() override {
        ++runs;
        inBody = true;
        if (throwInBody)
            throw std::runtime_error("body failed");
        while (!IsStopRequested())
            Sleep(1);
        inBody = false;
        return 0;
    }
};

bool WaitUntil(const std::atomic<bool>& flag, int timeoutMs) {
    for (int i = 0; i < timeoutMs && !flag; ++i)
        Sleep(1);
    return flag;
}

TEST(WorkerThread, WaitForExitWithoutAThreadReturnsAtOnce) {
    PollingWorker worker;
    const DWORD start = GetTickCount();
    worker.WaitForExit();
    EXPECT_LT(GetTickCount() - start, 100u);
    EXPECT_EQ(worker.runs, 0);
}

TEST(WorkerThread, RunsUntilStopRequestedAndCanStartAgain) {
    PollingWorker worker;
    ASSERT_EQ(worker.Start(), S_OK);
    ASSERT_TRUE(WaitUntil(worker.inBody, 2000));
    EXPECT_FALSE(worker.IsStopRequested());
    EXPECT_EQ(worker.Start(), E_UNEXPECTED); // still running
    worker.RequestStop();
    EXPECT_TRUE(worker.IsStopRequested());
    worker.WaitForExit();
    EXPECT_FALSE(worker.inBody);

    // Start clears the earlier stop request.
    ASSERT_EQ(worker.Start(), S_OK);
    ASSERT_TRUE(WaitUntil(worker.inBody, 2000));
    EXPECT_FALSE(worker.IsStopRequested());
    worker.RequestStop();
    worker.WaitForExit();
    EXPECT_EQ(worker.runs, 2);
}

// Left to the base destructor: it requests the stop and waits.
class UntilStopped : public WorkerThread {
public:
    std::atomic<bool> inBody{false};

protected:
    DWORD Execute() override {
        inBody = true;
        while (!IsStopRequested())
            Sleep(1);
        return 0;
    }
};

TEST(WorkerThread, DestructorStopsARunningThread) {
    auto* worker = new UntilStopped;
    ASSERT_EQ(worker->Start(), S_OK);
    ASSERT_TRUE(WaitUntil(worker->inBody, 2000));
    const DWORD start = GetTickCount();
    delete worker;
    EXPECT_LT(GetTickCount() - start, 1000u);
}

TEST(WorkerThread, AnExceptionEndsTheThreadLikeAReturn) {
    PollingWorker worker;
    worker.throwInBody = true;
    ASSERT_EQ(worker.Start(), S_OK);
    worker.WaitForExit();
    EXPECT_EQ(worker.runs, 1);
    worker.throwInBody = false;
    EXPECT_EQ(worker.Start(), S_OK); // the ended thread does not block a new one
    ASSERT_TRUE(WaitUntil(worker.inBody, 2000));
    worker.RequestStop();
}

// A body that sleeps on the stop event alone, as the receive loop does between datagrams.
class EventWorker : public WorkerThread {
public:
    ~EventWorker() override { WaitForExit(); }
    std::atomic<int> runs{0};
    std::atomic<bool> inBody{false};
    std::atomic<DWORD> waitResult{WAIT_FAILED};

protected:
    DWORD Execute() override {
        ++runs;
        inBody = true;
        waitResult = WaitForSingleObject(StopEvent(), INFINITE);
        inBody = false;
        return 0;
    }
};

TEST(WorkerThread, StopRequestSignalsTheStopEventAndStartResetsIt) {
    EventWorker worker;
    for (int round = 1; round <= 3; ++round) {
        ASSERT_EQ(worker.Start(), S_OK);
        ASSERT_TRUE(WaitUntil(worker.inBody, 2000));
        // The event stays clear until the request: the body is still waiting.
        Sleep(20);
        EXPECT_TRUE(worker.inBody) << "round " << round;
        worker.RequestStop();
        worker.WaitForExit();
        EXPECT_FALSE(worker.inBody);
        EXPECT_EQ(worker.waitResult, WAIT_OBJECT_0);
        EXPECT_EQ(worker.runs, round);
    }
}

TEST(WorkerThread, DestructorWakesABodyWaitingOnTheStopEvent) {
    struct Waiting : WorkerThread {
        std::atomic<bool> inBody{false};
        DWORD Execute() override {
            inBody = true;
            WaitForSingleObject(StopEvent(), INFINITE);
            return 0;
        }
    };
    auto* worker = new Waiting;
    ASSERT_EQ(worker->Start(), S_OK);
    ASSERT_TRUE(WaitUntil(worker->inBody, 2000));
    delete worker; // returns only once the body has woken and ended
}

} // namespace
