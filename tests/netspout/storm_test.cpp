// The filter is registered "Both": its setters, getters and state changes may come from any
// thread at once. Storms of them, bounded in time, through the real filter and the platform's
// graph: every call returns, no reader sees server text that nobody set, every reception a
// filter opened is closed with its final Release (no worker, socket, membership or handle
// left), and a streaming graph plays on through it all.
#include "Datagrams.h"
#include "ICallbackSink.h"
#include "Graph.h"

#include "BoundPorts.h"
#include "ChildProcess.h"
#include "PageControls.h"
#include "PageHost.h"
#include "ProcessUsage.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace netspout_test;

const char groupA[] = "234.22.9.1";
const char groupB[] = "234.22.9.2";
// Every server text a storm sets, and a new filter's (with the storm's source too, when the
// options come before the first server); anything else read back is torn.
const std::set<std::string> stormTexts = {"234.1.1.2",
                                          "127.0.0.1@234.1.1.2",
                                          groupA,
                                          groupB,
                                          std::string("127.0.0.1@") + groupA,
                                          std::string("127.0.0.1@") + groupB};
// A call that has not returned after this long is taken as hung.
constexpr int callBoundMs = 10000;
// Threads that the platform may keep in a pool after the storm, and handles of its caches.
constexpr int threadSlack = 4;
constexpr int handleSlack = 16;

// Threads that call their bodies in a loop until told to stop, each call counted, so that a
// hang shows as a count that stops moving and every thread is joined with a bound.
class Storm {
public:
    ~Storm() { Stop(); }
    void Add(std::function<void(int round)> body) {
        threads.emplace_back([this, body] {
            for (int round = 0; !stop; ++round) {
                body(round);
                ++calls;
            }
            ++ended;
        });
    }
    // Stops the threads; false when one of them did not come back within the bound.
    bool Stop() {
        stop = true;
        const bool back =
            test::WaitFor([&] { return ended == static_cast<int>(threads.size()); }, callBoundMs);
        if (!back)
            return false; // joining would hang the test: the run fails on the hang instead
        for (std::thread& t : threads)
            if (t.joinable())
                t.join();
        return true;
    }
    long Calls() const { return calls; }

private:
    std::vector<std::thread> threads;
    std::atomic<bool> stop{false};
    std::atomic<int> ended{0};
    std::atomic<long> calls{0};
};

ReceptionOptions Options(const char* source, int watchdogSeconds) {
    ReceptionOptions options = {};
    lstrcpynA(options.source, source, ReceptionAddressSize);
    options.watchdogSeconds = watchdogSeconds;
    return options;
}

// Records the first text read back that no storm thread set.
void CheckServerText(IDatagramSource* source, std::atomic<int>& torn, std::string& example) {
    char text[DatagramSourceFilter::AddressSize];
    int port = 0;
    if (FAILED(source->GetServer(text, &port)))
        return;
    if (!stormTexts.count(text) && torn++ == 0)
        example = text;
}

// Datagrams of a real stream to both groups from streamSenders sockets, and bytes that are no
// MPEG audio from one more socket when noise, every pauseMs, from a thread, until destroyed.
class GroupFlood {
public:
    GroupFlood(int port, int streamSenders, bool noise, DWORD pauseMs)
        : datagrams(test::Split(test::ReadFileBytes(test::FixturePath("s44_128.mp3")))),
          thread([this, port, streamSenders, noise, pauseMs] {
              std::vector<test::UdpSender> senders(streamSenders + (noise ? 1 : 0));
              const Bytes noiseBytes = Filler(300, 0x5A);
              for (size_t i = 0; !stop; i = (i + 1) % datagrams.size()) {
                  for (const char* group : {groupA, groupB})
                      for (int s = 0; s < static_cast<int>(senders.size()); ++s)
                          senders[s].Send(group, port,
                                          s < streamSenders ? datagrams[i] : noiseBytes);
                  Sleep(pauseMs);
              }
          }) {}
    ~GroupFlood() {
        stop = true;
        thread.join();
    }

private:
    std::vector<Bytes> datagrams;
    std::atomic<bool> stop{false};
    std::thread thread;
};

// The source page on a window thread of its own, as a property frame runs it: its Apply hands
// the edited address to the filter, round after round, until stopped.
class PageApplier {
public:
    PageApplier(IUnknown* filter, int port)
        : thread([this, filter, port] {
              // The page of the registered module, whose dialog is among its resources.
              CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
              IPropertyPage* page = nullptr;
              if (FAILED(CoCreateInstance(CLSID_SourcePropertyPage, nullptr, CLSCTX_INPROC_SERVER,
                                          IID_IPropertyPage, reinterpret_cast<void**>(&page)))) {
                  ready = -1;
                  CoUninitialize();
                  return;
              }
              {
                  PageHost host;
                  host.Adopt(page);
                  if (SUCCEEDED(host.Connect(filter)) && SUCCEEDED(host.Activate()))
                      Apply(host, port);
                  else
                      ready = -1;
              }
              CoUninitialize();
          }) {}
    ~PageApplier() {
        stop = true;
        thread.join();
    }
    void Apply(PageHost& host, int port) {
        ready = 1;
        for (int round = 0; !stop; ++round) {
            host.SetText(control::Address, round % 2 ? groupB : groupA);
            host.SetText(control::Port, std::to_string(port));
            // Connected, the filter keeps its reception and the page says so by success.
            if (FAILED(host.Page()->Apply()))
                ++failed;
            PageHost::Pump();
            ++applied;
        }
        host.Deactivate();
    }
    bool WaitReady() {
        return test::WaitFor([&] { return ready != 0; }, callBoundMs) && ready == 1;
    }

    std::atomic<int> applied{0};
    std::atomic<int> failed{0};

private:
    std::atomic<int> ready{0};
    std::atomic<bool> stop{false};
    std::thread thread;
};

TEST(Storm, UnconnectedFiltersReconfiguredFromThreeThreads) {
    const int port = NextPort();
    GroupFlood flood(port, 1, false, 2);
    // One filter first, so that the module's and the platform's one-time allocations are
    // behind the baseline.
    {
        ComPtr<FilterProbe> warm = FilterProbe::Create();
        ASSERT_EQ(warm->SetServer(groupA, port), S_OK);
        ASSERT_TRUE(WaitDetected(warm.Get()));
    }
    const ProcessUsage before = ProcessUsage::Now();
    ASSERT_GE(before.threads, 0);

    std::atomic<int> torn{0};
    std::string tornExample;
    std::atomic<int> refused{0};
    std::atomic<int> untold{0};
    for (int cycle = 0; cycle < 24; ++cycle) {
        SCOPED_TRACE(cycle);
        ComPtr<FilterProbe> filter = FilterProbe::Create();
        FilterProbe* raw = filter.Get();
        Storm storm;
        for (int t = 0; t < 3; ++t) {
            storm.Add([raw, port, t, &refused](int round) {
                HRESULT hr;
                if ((round + t) % 2 == 0) {
                    const char* texts[] = {groupA, "127.0.0.1@234.22.9.2", groupB,
                                           "127.0.0.1@234.22.9.1"};
                    hr = raw->SetServer(texts[(round + t) % 4], port);
                } else {
                    const ReceptionOptions options =
                        Options(round % 3 ? "" : "127.0.0.1", round % 2 ? 10 : 7);
                    hr = raw->SetReceptionOptions(&options);
                }
                if (hr != S_OK)
                    ++refused;
            });
        }
        storm.Add([raw, &torn, &tornExample, &untold](int) {
            CheckServerText(raw, torn, tornExample);
            ReceptionStatus status;
            raw->GetReceptionStatus(&status);
            // The status's texts and the refusal are copied whole while the worker writes them.
            char refusal[ReceptionRefusalSize];
            raw->GetRefusal(refusal, sizeof refusal);
            if (!memchr(status.sender, 0, sizeof status.sender) ||
                !memchr(status.foreignSender, 0, sizeof status.foreignSender) ||
                !memchr(refusal, 0, sizeof refusal) || status.foreignDatagrams < 0)
                ++untold;
            raw->IsStreamDetected();
        });
        Sleep(400);
        ASSERT_TRUE(storm.Stop()) << "a call did not return within " << callBoundMs << " ms";
        EXPECT_GT(storm.Calls(), 10);
        filter.Reset();
        // The final Release closed the reception it had: nothing listens on the port.
        EXPECT_FALSE(IsUdpPortBound(port));
        EXPECT_FALSE(IsGroupJoined(groupA));
        EXPECT_FALSE(IsGroupJoined(groupB));
    }
    EXPECT_EQ(refused, 0) << "every reconfiguration of an unconnected filter opens";
    EXPECT_EQ(torn, 0) << "read \"" << tornExample << "\"";
    EXPECT_EQ(untold, 0);
    const ProcessUsage after = ProcessUsage::Now();
    EXPECT_LE(after.threads, before.threads + threadSlack)
        << before.Describe() << " -> " << after.Describe();
    EXPECT_LE(after.handles, before.handles + handleSlack)
        << before.Describe() << " -> " << after.Describe();
}

// Sender texts read back ("A.B.C.D:port"): three sockets send, so a text torn from two of
// theirs shows as a fourth sender, or as no sender at all.
class SenderTexts {
public:
    // False for a text that is no whole sender's; "" is none.
    bool Check(const char* text) {
        unsigned a = 0, b = 0, c = 0, d = 0, port = 0;
        char rest = 0;
        return text[0] == '\0' ||
               (std::sscanf(text, "%u.%u.%u.%u:%u%c", &a, &b, &c, &d, &port, &rest) == 5 &&
                Seen(text));
    }
    // False for a refusal that is no whole sentence naming a whole sender; "" is none.
    bool CheckRefusal(const char* refusal) {
        int count = 0;
        char sender[ReceptionSenderSize] = "";
        return refusal[0] == '\0' ||
               (std::sscanf(refusal, "received %d %*s from %21[0-9.:]", &count, sender) == 2 &&
                count > 0 && Check(sender));
    }

private:
    bool Seen(const char* text) {
        std::lock_guard<std::mutex> held(lock);
        texts.insert(text);
        return texts.size() <= 3;
    }

    std::mutex lock;
    std::set<std::string> texts;
};

TEST(Storm, StatusReadWhileSeveralSendersFlowAndTheReceptionIsReplaced) {
    const int port = NextPort();
    // Three sockets: the stream from two (one is played, the other is foreign), no MPEG audio
    // from the third (refused before detection, foreign after).
    GroupFlood flood(port, 2, true, 1);
    ComPtr<FilterProbe> filter = FilterProbe::Create();
    FilterProbe* raw = filter.Get();
    SenderTexts senders;
    std::atomic<int> torn{0};
    std::atomic<int> played{0};
    std::atomic<int> foreign{0};
    std::atomic<int> refusals{0};
    Storm storm;
    // Every new reception starts undetected: it refuses the noise, then plays one stream sender
    // and counts the others as foreign, while the old one's worker is stopped.
    storm.Add([raw, port](int round) {
        raw->SetServer(round % 2 ? groupB : groupA, port);
        Sleep(40);
    });
    for (int t = 0; t < 2; ++t) {
        storm.Add([raw, &senders, &torn, &played, &foreign, &refusals](int) {
            ReceptionStatus status;
            char refusal[ReceptionRefusalSize];
            if (FAILED(raw->GetReceptionStatus(&status)))
                return;
            const bool refused = raw->GetRefusal(refusal, sizeof refusal) == S_OK;
            if (!memchr(status.sender, 0, sizeof status.sender) ||
                !memchr(status.foreignSender, 0, sizeof status.foreignSender) ||
                !memchr(status.service, 0, sizeof status.service) ||
                !memchr(refusal, 0, sizeof refusal) || status.foreignDatagrams < 0) {
                ++torn;
                return;
            }
            if (!senders.Check(status.sender) || !senders.Check(status.foreignSender) ||
                !senders.CheckRefusal(refusal) || refused != (refusal[0] != '\0'))
                ++torn;
            played += status.sender[0] != '\0';
            foreign += status.foreignSender[0] != '\0' && status.foreignDatagrams > 0;
            refusals += refused;
        });
    }
    // At least 3 s, and on a busy machine until the reads have met every text (a refusal
    // lasts only from a new reception's start to its detection), at most 15 s.
    Sleep(3000);
    test::WaitFor([&] { return played > 0 && foreign > 0 && refusals > 0; }, 12000);
    ASSERT_TRUE(storm.Stop()) << "a call did not return within " << callBoundMs << " ms";
    EXPECT_EQ(torn, 0);
    // The reads met every text while the worker wrote it.
    EXPECT_GT(played, 0);
    EXPECT_GT(foreign, 0);
    EXPECT_GT(refusals, 0);
    filter.Reset();
    EXPECT_FALSE(IsUdpPortBound(port));
    EXPECT_FALSE(IsGroupJoined(groupA));
    EXPECT_FALSE(IsGroupJoined(groupB));
}

TEST(Storm, AStreamingGraphPlaysOnThroughReconfigurationAndStateChanges) {
    const int port = NextPort();
    const std::string address = "udp://" + std::string(groupA) + ":" + std::to_string(port) + "/";
    const std::wstring wideAddress(address.begin(), address.end());
    ChildProcess caster;
    ASSERT_TRUE(caster.Start("\"" + test::BinPath("caster.exe") + "\" --quiet --loop --ttl 0 \"" +
                             test::FixturePath("s44_128.mp3") + "\" " + address));
    const ProcessUsage before = ProcessUsage::Now();
    {
        ComPtr<FilterProbe> filter = FilterProbe::Create();
        ComPtr<RecordingRenderer> renderer = RecordingRenderer::Create();
        ComPtr<IFileSourceFilter> file;
        ASSERT_EQ(filter->NonDelegatingQueryInterface(IID_IFileSourceFilter, file.PutVoid()), S_OK);
        ASSERT_EQ(file->Load(wideAddress.c_str(), nullptr), S_OK);
        Graph graph(filter.Get(), renderer.Get());
        ASSERT_TRUE(graph.IsReady());
        ASSERT_EQ(graph.ConnectThroughDecoder(), S_OK);
        ASSERT_TRUE(SUCCEEDED(graph.control->Run()));
        ASSERT_TRUE(test::WaitFor([&] { return renderer->SampleCount() > 0; }, 5000));

        FilterProbe* raw = filter.Get();
        IFileSourceFilter* rawFile = file.Get();
        IMediaControl* control = graph.control.Get();
        std::atomic<int> torn{0};
        std::string tornExample;
        std::atomic<int> wrong{0};
        Storm storm;
        storm.Add([raw, port, &wrong](int round) {
            // A connected pin keeps its reception: the values wait for the next one.
            const HRESULT hr = raw->SetServer(round % 2 ? groupB : groupA, port);
            if (hr != S_FALSE)
                ++wrong;
        });
        storm.Add([raw, &wrong](int round) {
            ReceptionOptions options = Options(round % 2 ? "127.0.0.1" : "", 5 + round % 3);
            // The queue's mark changes under the streaming thread's refill wait.
            options.latencyMs = round % 3 == 0 ? 0 : round % 3 == 1 ? 200 : 6000;
            if (FAILED(raw->SetReceptionOptions(&options)))
                ++wrong;
        });
        storm.Add([rawFile, &wideAddress, &wrong](int) {
            if (rawFile->Load(wideAddress.c_str(), nullptr) != VFW_E_ALREADY_CONNECTED)
                ++wrong;
        });
        storm.Add([raw, &torn, &tornExample](int) {
            CheckServerText(raw, torn, tornExample);
            ReceptionOptions options;
            ReceptionStatus status;
            raw->GetReceptionOptions(&options);
            raw->GetReceptionStatus(&status);
            raw->GetBufferedCount();
            raw->GetDroppedCount();
            raw->IsStreamDetected();
        });
        storm.Add([control](int round) {
            switch (round % 3) {
            case 0:
                control->Pause();
                break;
            case 1:
                control->Run();
                break;
            default:
                control->Stop();
                break;
            }
            Sleep(20);
        });
        {
            PageApplier page(static_cast<IBaseFilter*>(raw), port);
            ASSERT_TRUE(page.WaitReady()) << "the source page could not be shown";
            Sleep(4000);
            ASSERT_TRUE(storm.Stop()) << "a call did not return within " << callBoundMs << " ms";
            EXPECT_GT(page.applied, 0);
            EXPECT_EQ(page.failed, 0);
        }
        EXPECT_EQ(wrong, 0);
        EXPECT_EQ(torn, 0) << "read \"" << tornExample << "\"";

        // After the last change the stream plays on (at the default mark again).
        const ReceptionOptions calm = Options("", 5);
        ASSERT_TRUE(SUCCEEDED(raw->SetReceptionOptions(&calm)));
        ASSERT_TRUE(SUCCEEDED(control->Run()));
        const int samples = renderer->SampleCount();
        EXPECT_TRUE(test::WaitFor([&] { return renderer->SampleCount() > samples + 20; }, 8000))
            << "no audio after the storm";
        control->Stop();
    }
    EXPECT_FALSE(IsGroupJoined(groupA));
    const ProcessUsage after = ProcessUsage::Now();
    EXPECT_LE(after.threads, before.threads + threadSlack)
        << before.Describe() << " -> " << after.Describe();
    EXPECT_LE(after.handles, before.handles + handleSlack)
        << before.Describe() << " -> " << after.Describe();
    caster.Wait(0);
}

// The graph's filters other than the two named, removed (and so disconnected).
void RemoveOthers(IGraphBuilder* builder, IBaseFilter* keep1, IBaseFilter* keep2) {
    std::vector<ComPtr<IBaseFilter>> others;
    ComPtr<IEnumFilters> all;
    if (FAILED(builder->EnumFilters(all.Put())))
        return;
    ComPtr<IBaseFilter> filter;
    while (all->Next(1, filter.Put(), nullptr) == S_OK)
        if (filter.Get() != keep1 && filter.Get() != keep2)
            others.push_back(ComPtr<IBaseFilter>::Share(filter.Get()));
    for (ComPtr<IBaseFilter>& other : others)
        builder->RemoveFilter(other.Get());
}

FILTER_STATE StateOf(IBaseFilter* filter) {
    FILTER_STATE state = State_Running;
    filter->GetState(0, &state);
    return state;
}

FILTER_STATE StateOf(IMediaControl* control) {
    OAFilterState state = State_Running;
    control->GetState(0, &state);
    return static_cast<FILTER_STATE>(state);
}

// The source, loaded from the caster's stream, and the sink (the platform's registered one),
// unconnected in one platform graph.
class SinkGraph {
public:
    explicit SinkGraph(const std::wstring& address) : address(address) {
        filter = FilterProbe::Create();
        source = static_cast<IBaseFilter*>(filter.Get());
        if (FAILED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER,
                                    IID_IGraphBuilder, builder.PutVoid())) ||
            FAILED(builder->QueryInterface(IID_IMediaControl, control.PutVoid())) ||
            FAILED(CoCreateInstance(CLSID_CallbackSinkFilter, nullptr, CLSCTX_INPROC_SERVER,
                                    IID_IBaseFilter, sink.PutVoid())) ||
            FAILED(builder->AddFilter(source, L"Netspout")) ||
            FAILED(builder->AddFilter(sink.Get(), L"sink")) ||
            FAILED(filter->NonDelegatingQueryInterface(IID_IFileSourceFilter, file.PutVoid())))
            return;
        out = ComPtr<IPin>(FirstPin(source, PINDIR_OUTPUT));
        in = ComPtr<IPin>(FirstPin(sink.Get(), PINDIR_INPUT));
    }
    ~SinkGraph() {
        if (!builder)
            return;
        if (control)
            control->Stop();
        RemoveOthers(builder.Get(), source, sink.Get());
        builder->RemoveFilter(sink.Get());
        builder->RemoveFilter(source);
    }
    bool IsReady() const { return out && in && file && control; }
    HRESULT Load() { return file->Load(address.c_str(), nullptr); }
    // Takes out what a connection added and breaks it, for the next.
    void Unwind() {
        RemoveOthers(builder.Get(), source, sink.Get());
        builder->Disconnect(out.Get());
        builder->Disconnect(in.Get());
    }

    const std::wstring address;
    ComPtr<FilterProbe> filter;
    IBaseFilter* source = nullptr;
    ComPtr<IGraphBuilder> builder;
    ComPtr<IMediaControl> control;
    ComPtr<IBaseFilter> sink;
    ComPtr<IFileSourceFilter> file;
    ComPtr<IPin> out;
    ComPtr<IPin> in;
};

// The caster's stream to a group, and the graph of a source loaded from it and the sink.
class CastGraph : public testing::Test {
protected:
    void SetUp() override {
        const std::string text =
            "udp://" + std::string(groupA) + ":" + std::to_string(NextPort()) + "/";
        ASSERT_TRUE(caster.Start("\"" + test::BinPath("caster.exe") +
                                 "\" --quiet --loop --ttl 0 \"" + test::FixturePath("s44_128.mp3") +
                                 "\" " + text));
        address.assign(text.begin(), text.end());
        sinkGraph.reset(new SinkGraph(address));
        ASSERT_TRUE(sinkGraph->IsReady());
    }
    void TearDown() override {
        sinkGraph.reset();
        caster.Wait(0);
    }

    ChildProcess caster;
    std::wstring address;
    std::unique_ptr<SinkGraph> sinkGraph;
};

// The platform's graph, when its Run fails in the pause step (here on the unconnected sink),
// stays stopped but leaves the filters that paused before the failure paused, and its Stop
// then calls no filter. Our source so left behind is paused as a fresh filter paused by its
// own caller is, and refuses to connect as that one does; the graph's connection it refuses
// the platform reports as VFW_E_CANNOT_CONNECT. The pin stops a filter its stopped graph left
// behind and connects.
TEST_F(CastGraph, ASourceThatAFailedGraphRunLeftPausedConnectsAgain) {
    SinkGraph& graph = *sinkGraph;
    ASSERT_EQ(graph.Load(), S_OK);

    EXPECT_EQ(graph.control->Run(), VFW_E_NOT_CONNECTED);
    EXPECT_EQ(StateOf(graph.control.Get()), State_Stopped);
    EXPECT_EQ(graph.control->Stop(), S_OK);
    // The platform's side: a stopped graph with a paused filter in it.
    EXPECT_EQ(StateOf(graph.control.Get()), State_Stopped);
    EXPECT_EQ(StateOf(graph.source), State_Paused);
    EXPECT_EQ(StateOf(graph.sink.Get()), State_Stopped);

    {
        // A fresh filter in no graph, paused by its caller, answers a connection alike.
        ComPtr<FilterProbe> fresh = FilterProbe::Create();
        ComPtr<IFileSourceFilter> freshFile;
        ASSERT_EQ(fresh->NonDelegatingQueryInterface(IID_IFileSourceFilter, freshFile.PutVoid()),
                  S_OK);
        ASSERT_EQ(freshFile->Load(address.c_str(), nullptr), S_OK);
        ASSERT_TRUE(SUCCEEDED(fresh->Pause()));
        ComPtr<IBaseFilter> otherSink;
        ASSERT_EQ(CoCreateInstance(CLSID_CallbackSinkFilter, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_IBaseFilter, otherSink.PutVoid()),
                  S_OK);
        ComPtr<IPin> freshOut(FirstPin(static_cast<IBaseFilter*>(fresh.Get()), PINDIR_OUTPUT));
        ComPtr<IPin> otherIn(FirstPin(otherSink.Get(), PINDIR_INPUT));
        EXPECT_EQ(freshOut->Connect(otherIn.Get(), nullptr), VFW_E_NOT_STOPPED);
        fresh->Stop();
    }

    EXPECT_EQ(graph.builder->Connect(graph.out.Get(), graph.in.Get()), S_OK);
    EXPECT_EQ(StateOf(graph.source), State_Stopped);
    EXPECT_TRUE(graph.filter->Pin()->IsConnected());
}

// Storms of Loads from two threads and of the graph's runs (each pausing first) and stops
// from a third while the stream flows: a run whose pause step fails leaves the source paused
// behind the stopped graph. After each storm, the graph stops and the source connects
// again: into the sink through the graph's own choice, or straight into the platform's MP3
// decoder and from it into the sink.
TEST_F(CastGraph, TheSourceConnectsAgainAfterEveryStormOfLoadsAndStateChanges) {
    SinkGraph& graph = *sinkGraph;
    IFileSourceFilter* file = graph.file.Get();
    IMediaControl* control = graph.control.Get();
    const std::wstring& wideAddress = graph.address;

    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        {
            Storm storm;
            for (int t = 0; t < 2; ++t)
                storm.Add([file, &wideAddress](int) { file->Load(wideAddress.c_str(), nullptr); });
            storm.Add([control](int r) {
                if (r % 2)
                    control->Run();
                else
                    control->Stop();
                Sleep(5);
            });
            Sleep(1500);
            ASSERT_TRUE(storm.Stop()) << "a call did not return within " << callBoundMs << " ms";
            EXPECT_GT(storm.Calls(), 10);
        }
        const HRESULT stopped = control->Stop();
        ASSERT_TRUE(SUCCEEDED(stopped)) << std::hex << stopped;
        ASSERT_EQ(graph.Load(), S_OK);
        HRESULT hr;
        if (round % 2 == 0) {
            hr = graph.builder->Connect(graph.out.Get(), graph.in.Get());
        } else {
            ComPtr<IBaseFilter> decoder;
            ASSERT_EQ(CoCreateInstance(CLSID_ACMWrapper, nullptr, CLSCTX_INPROC_SERVER,
                                       IID_IBaseFilter, decoder.PutVoid()),
                      S_OK);
            ASSERT_EQ(graph.builder->AddFilter(decoder.Get(), L"decoder"), S_OK);
            ComPtr<IPin> decoderIn(FirstPin(decoder.Get(), PINDIR_INPUT));
            ComPtr<IPin> decoderOut(FirstPin(decoder.Get(), PINDIR_OUTPUT));
            ASSERT_TRUE(decoderIn && decoderOut);
            hr = graph.builder->ConnectDirect(graph.out.Get(), decoderIn.Get(), nullptr);
            if (SUCCEEDED(hr))
                hr = graph.builder->ConnectDirect(decoderOut.Get(), graph.in.Get(), nullptr);
        }
        EXPECT_EQ(hr, S_OK) << "the source was " << StateOf(graph.source) << " in a graph "
                            << StateOf(control);
        graph.Unwind();
    }
}

} // namespace
