// The registered source filter answers the plug-in's narrow call for its queue's level: the
// numbers its status shows, without the status.
#include "support.h"

#include <gtest/gtest.h>

#include <memory>

#include "ComPtr.h"
#include "IDatagramSource.h"
#include "IQueueLevel.h"
#include "IReceptionOptions.h"
#include "StreamSender.h"

namespace {

const char group[] = "234.1.1.3";
constexpr int port = 25210;

void ExpectStatusLevel(IReceptionOptions* options, IQueueLevel* queue) {
    ReceptionStatus status = {};
    ASSERT_EQ(S_OK, options->GetReceptionStatus(&status));
    QueueLevel level = {-1, -1, -1};
    ASSERT_EQ(S_OK, queue->GetQueueLevel(&level));
    EXPECT_EQ(status.queueLevelMs, level.levelMs);
    EXPECT_EQ(status.markMs, level.markMs);
    EXPECT_EQ(status.refills, level.refills);
}

// Before a stream, with a latency of its own, and with a stream queued (and none taken, so
// the level stands still once the sender stops).
TEST(QueueLevel, TheSourceAnswersTheLevelMarkAndRefillsOfItsStatus) {
    ComPtr<IDatagramSource> source;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_DatagramSourceFilter, nullptr, CLSCTX_INPROC_SERVER,
                                     IID_IDatagramSource, source.PutVoid()));
    ComPtr<IReceptionOptions> options;
    ComPtr<IQueueLevel> queue;
    ASSERT_EQ(S_OK, options.QueryFrom(source.Get(), IID_IReceptionOptions));
    ASSERT_EQ(S_OK, queue.QueryFrom(source.Get(), IID_IQueueLevel));
    EXPECT_EQ(E_POINTER, queue->GetQueueLevel(nullptr));

    QueueLevel level = {};
    ASSERT_EQ(S_OK, queue->GetQueueLevel(&level));
    EXPECT_EQ(0, level.levelMs);
    EXPECT_EQ(DefaultLatencyMs, level.markMs);
    ExpectStatusLevel(options.Get(), queue.Get());

    ReceptionOptions values = {};
    ASSERT_EQ(S_OK, options->GetReceptionOptions(&values));
    values.latencyMs = 500;
    ASSERT_EQ(S_OK, options->SetReceptionOptions(&values));
    ASSERT_EQ(S_OK, queue->GetQueueLevel(&level));
    EXPECT_EQ(500, level.markMs);

    ASSERT_EQ(S_OK, source->SetServer(group, port));
    {
        StreamSender::Gates always{[] { return true; }, [] { return true; }};
        StreamSender sender(group, port, test::FixturePath("s44_128.mp3"), 16000, 4.0, always);
        ASSERT_TRUE(sender.HasStream());
        ASSERT_TRUE(test::WaitFor(
            [&] { return queue->GetQueueLevel(&level) == S_OK && level.levelMs > 500; }, 10000))
            << "the level follows the stream queued";
    }
    // What was in flight when the sender stopped has arrived.
    Sleep(200);
    ExpectStatusLevel(options.Get(), queue.Get());
}

} // namespace
