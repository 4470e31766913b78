// The graph's Run as the plug-in and graphplay take it. A graph with a filter still on its way
// to running may answer S_FALSE (Windows' does; Wine 8's answers S_OK and finishes the change on
// a thread of its own): that is a graph that runs. The platform's graph shows that such a graph
// does run; a control that answers S_FALSE itself shows the answer is taken as success.
#include "DecoderChain.h"

#include "amfilter.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

// As a renderer waiting for its first sample: paused, it answers S_FALSE, and its state stays
// intermediate until it is let go.
class CueingFilter : public CBaseFilter {
public:
    explicit CueingFilter(HRESULT* phr)
        : CBaseFilter(TEXT("CueingFilter"), nullptr, &lock, GUID_NULL, phr) {}

    int GetPinCount() override { return 0; }
    CBasePin* GetPin(int) override { return nullptr; }

    HRESULT STDMETHODCALLTYPE Pause() override {
        const HRESULT hr = CBaseFilter::Pause();
        return hr == S_OK && !cued ? S_FALSE : hr;
    }
    HRESULT STDMETHODCALLTYPE GetState(DWORD timeoutMs, FILTER_STATE* state) override {
        const HRESULT hr = CBaseFilter::GetState(timeoutMs, state);
        return hr == S_OK && !cued && *state == State_Paused ? VFW_S_STATE_INTERMEDIATE : hr;
    }

    std::atomic<bool> cued{false};

private:
    CCritSec lock;
};

// The graph finishes the change by itself once the filter has cued.
bool ReachesRunning(IMediaControl* control, DWORD timeoutMs) {
    const DWORD start = GetTickCount();
    for (;;) {
        OAFilterState state = State_Stopped;
        if (control->GetState(10, &state) == S_OK && state == State_Running)
            return true;
        if (GetTickCount() - start > timeoutMs)
            return false;
        Sleep(10);
    }
}

TEST(GraphRun, ARunStillUnderWayCountsAsRunning) {
    ComPtr<IGraphBuilder> graph;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER,
                                     IID_IGraphBuilder, graph.PutVoid()));
    HRESULT hr = S_OK;
    auto* filter = new CueingFilter(&hr);
    ASSERT_EQ(S_OK, hr);
    ComPtr<IBaseFilter> held;
    ASSERT_EQ(S_OK, held.QueryFrom(static_cast<IBaseFilter*>(filter), IID_IBaseFilter));
    ASSERT_EQ(S_OK, graph->AddFilter(held.Get(), L"cueing"));
    ComPtr<IMediaControl> control;
    ASSERT_EQ(S_OK, control.QueryFrom(graph.Get(), IID_IMediaControl));

    // The filter is still cueing: the graph's pause is under way.
    EXPECT_EQ(S_FALSE, control->Pause());
    ASSERT_EQ(S_OK, control->Stop());

    EXPECT_EQ(S_OK, DecoderChain::Run(control.Get()));
    filter->cued = true;
    EXPECT_TRUE(ReachesRunning(control.Get(), 5000));
    EXPECT_EQ(S_OK, control->Stop());
    graph->RemoveFilter(held.Get());
}

// A control that answers Run with a given result; the rest of IMediaControl is not used.
class AnsweringControl : public IMediaControl {
public:
    explicit AnsweringControl(HRESULT answer) : answer(answer) {}
    virtual ~AnsweringControl() = default;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (riid != IID_IUnknown && riid != IID_IDispatch && riid != IID_IMediaControl) {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        *ppv = static_cast<IMediaControl*>(this);
        return S_OK;
    }
    // Lives on the test's stack.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                     UINT*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Run() override {
        ++runs;
        return answer;
    }
    HRESULT STDMETHODCALLTYPE Pause() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Stop() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetState(LONG, OAFilterState*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE RenderFile(BSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE AddSourceFilter(BSTR, IDispatch**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_FilterCollection(IDispatch**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_RegFilterCollection(IDispatch**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE StopWhenReady() override { return E_NOTIMPL; }

    const HRESULT answer;
    int runs = 0;
};

// Every success of Run is a graph that runs; a failure is passed on as it came.
TEST(GraphRun, EverySuccessOfRunIsRunningAndAFailureIsPassedOn) {
    struct Case {
        HRESULT answer, expected;
    };
    const Case cases[] = {
        {S_OK, S_OK},
        {S_FALSE, S_OK},
        {E_FAIL, E_FAIL},
        {VFW_E_NOT_CONNECTED, VFW_E_NOT_CONNECTED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "Run answers 0x" << std::hex << c.answer);
        AnsweringControl control(c.answer);
        EXPECT_EQ(c.expected, DecoderChain::Run(&control));
        EXPECT_EQ(1, control.runs);
    }
    EXPECT_EQ(E_POINTER, DecoderChain::Run(nullptr));
}

} // namespace
