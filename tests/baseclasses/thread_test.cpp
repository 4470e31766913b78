// CAMThread's command channel: calls wait for the reply, and never for a thread that is
// not there or has ended without replying.
#include <wxutil.h>

#include <gtest/gtest.h>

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

} // namespace
