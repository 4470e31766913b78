// Proves the platform under the tests is real: Wine's filter graph manager and ACM wrapper,
// and multicast between two Wine processes inside the private namespace.
#include "support.h"

#include <dshow.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Relies on COM being initialised on this thread before the test runs.
TEST(Platform, FilterGraphAndAcmWrapperPins)
{
    IGraphBuilder* graph = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER,
                               IID_IGraphBuilder, reinterpret_cast<void**>(&graph)),
              S_OK);
    IBaseFilter* acm = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_ACMWrapper, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                               reinterpret_cast<void**>(&acm)),
              S_OK);
    EXPECT_EQ(graph->AddFilter(acm, L"mp3decoder"), S_OK);

    IEnumPins* pins = nullptr;
    ASSERT_EQ(acm->EnumPins(&pins), S_OK);
    // The zeros equal PINDIR_INPUT, so an entry that was never filled would look like an input
    // pin. That is why count is asserted before the directions are compared.
    PIN_DIRECTION directions[2] = {};
    int count = 0;
    IPin* pin = nullptr;
    // The bound of 2 keeps the writes inside directions; a third pin would not be looked at.
    while (count < 2 && pins->Next(1, &pin, nullptr) == S_OK) {
        pin->QueryDirection(&directions[count++]);
        pin->Release();
    }
    pins->Release();
    ASSERT_EQ(count, 2);
    EXPECT_EQ(directions[0], PINDIR_INPUT);
    EXPECT_EQ(directions[1], PINDIR_OUTPUT);

    EXPECT_EQ(graph->RemoveFilter(acm), S_OK);
    acm->Release();
    graph->Release();
}

TEST(Platform, MulticastReachesAnotherWineProcess)
{
    const int port = 20101;
    // The receiver joins the group before the sender starts, since a datagram sent earlier would
    // be lost.
    test::UdpReceiver receiver(port, "234.1.1.2");
    ASSERT_TRUE(receiver.IsOpen());

    std::string command = "\"" + test::BinPath("udpsend.exe") + "\" 234.1.1.2 " +
                          std::to_string(port) + " 50 lumaplay-rig";
    STARTUPINFOA si = {sizeof si};
    PROCESS_INFORMATION pi = {};
    // CreateProcessA takes a non-const command line, so it gets a copy and command stays intact
    // for the failure message.
    std::string mutableCommand = command;
    ASSERT_TRUE(CreateProcessA(nullptr, &mutableCommand[0], nullptr, nullptr, FALSE, 0, nullptr,
                               nullptr, &si, &pi))
        << command;

    // One byte less than the buffer is offered, so a zero always remains to end the text for
    // EXPECT_STREQ.
    char buffer[64] = {};
    int n = receiver.Receive(buffer, sizeof buffer - 1, 10000);
    WaitForSingleObject(pi.hProcess, 10000);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    ASSERT_EQ(n, static_cast<int>(strlen("lumaplay-rig")));
    EXPECT_STREQ(buffer, "lumaplay-rig");
}

} // namespace
