// CAMThread's command channel: calls wait for the reply, and never for a thread that is
// not there or has ended without replying; a worker waits for a request and an event of its
// own at once.
#include "support.h"

#include <wxutil.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// Answers each request with request + 100 and ends, without a reply, on request 0.
class EchoThread : public CAMThread {
protected:
    DWORD ThreadProc() override {
        for (;;) {
            DWORD request = GetRequest();
            if (request == 0)
                return 0;
            Reply(request + 100);
        }
    }
};

TEST(ThreadTest, CallsAreAnsweredOrFailWithoutAThread) {
    EchoThread thread;
    EXPECT_EQ(static_cast<DWORD>(E_FAIL), thread.CallWorker(1)) << "no thread yet";
    ASSERT_TRUE(thread.Create());
    EXPECT_FALSE(thread.Create()) << "one thread at a time";
    EXPECT_EQ(101u, thread.CallWorker(1));
    EXPECT_EQ(107u, thread.CallWorker(7));
    // The worker ends without replying: the call comes back instead of waiting for ever.
    EXPECT_EQ(static_cast<DWORD>(E_FAIL), thread.CallWorker(0));
    thread.Close();
    EXPECT_FALSE(thread.ThreadExists());
    EXPECT_EQ(static_cast<DWORD>(E_FAIL), thread.CallWorker(1));
    // A new thread after the last one.
    ASSERT_TRUE(thread.Create());
    EXPECT_EQ(102u, thread.CallWorker(2));
    EXPECT_EQ(static_cast<DWORD>(E_FAIL), thread.CallWorker(0));
}

// Waits for its own event or a request at once, as a streaming loop waits for data: each
// event counts a round; a request is looked at with CheckRequest, answered with its value +
// rounds, and request 0 ends the thread.
class WaitingThread : public CAMThread {
public:
    CAMEvent work;
    std::atomic<int> rounds{0};
    std::atomic<bool> sawRequestBeforeReply{false};

protected:
    DWORD ThreadProc() override {
        for (;;) {
            if (!WaitForRequestOr(work)) {
                ++rounds;
                continue;
            }
            DWORD request = 0;
            if (!CheckRequest(&request))
                return 1;
            // Still pending until the reply.
            DWORD again = 0;
            sawRequestBeforeReply = CheckRequest(&again) && again == request;
            if (request == 0) {
                Reply(0);
                return 0;
            }
            Reply(request + rounds);
        }
    }
};

TEST(ThreadTest, AWorkerWaitsForItsEventAndForRequestsAtOnce) {
    WaitingThread thread;
    ASSERT_TRUE(thread.work.Valid());
    ASSERT_TRUE(thread.Create());
    // A request reaches the worker while it waits for its event.
    EXPECT_EQ(10u, thread.CallWorker(10));
    EXPECT_TRUE(thread.sawRequestBeforeReply);
    // The event wakes it too, without a request.
    thread.work.Set();
    ASSERT_TRUE(test::WaitFor([&] { return thread.rounds.load() > 0; }, 2000));
    EXPECT_EQ(1, thread.rounds.load());
    EXPECT_EQ(21u, thread.CallWorker(20));
    // No request is seen once the reply has gone.
    DWORD request = 0;
    EXPECT_FALSE(thread.CheckRequest(&request));
    EXPECT_EQ(0u, thread.CallWorker(0));
    thread.Close();
}

} // namespace
