// Source filter bases: CSource holds the output pins, CSourceStream is an output pin with a
// streaming thread that fills and delivers samples until told to stop.
#pragma once

#include "amfilter.h"

class CSourceStream;

class CSource : public CBaseFilter {
public:
    CSource(LPCTSTR name, LPUNKNOWN outer, CLSID clsid, HRESULT* phr = nullptr);
    // Deletes every pin still in the array.
    ~CSource() override;

    int GetPinCount() override;
    CBasePin* GetPin(int n) override;
    // The id is the pin number in decimal, from 1; VFW_E_NOT_FOUND otherwise.
    HRESULT STDMETHODCALLTYPE FindPin(LPCWSTR id, IPin** pin) override;

    // Index of the pin in the array, or -1.
    int FindPinNumber(IPin* pin);
    // Pins add and remove themselves as they are constructed and destroyed.
    HRESULT AddPin(CSourceStream* pin);
    HRESULT RemovePin(CSourceStream* pin);

    CCritSec* pStateLock() { return &stateLock; }

protected:
    int pinCount = 0;
    CSourceStream** streams = nullptr;
    CCritSec stateLock;
};

class CSourceStream : public CAMThread, public CBaseOutputPin {
public:
    // Adds itself to the filter as its next pin; phr reports a failure to do so.
    CSourceStream(LPCTSTR objectName, HRESULT* phr, CSource* filter, LPCWSTR pinName);
    ~CSourceStream() override;

    // The pin's number from 1, as text.
    HRESULT STDMETHODCALLTYPE QueryId(LPWSTR* id) override;

protected:
    enum Command : DWORD { CMD_INIT = 0, CMD_PAUSE = 1, CMD_RUN = 2, CMD_STOP = 3, CMD_EXIT = 4 };

    // Fills one sample: S_OK delivers it, S_FALSE ends the stream, an error aborts it.
    virtual HRESULT FillBuffer(IMediaSample* sample) = 0;
    virtual HRESULT OnThreadCreate() { return S_OK; }
    virtual HRESULT OnThreadDestroy() { return S_OK; }
    virtual HRESULT OnThreadStartPlay() { return S_OK; }

    // Commits the allocator and starts the thread (init, then pause).
    HRESULT Active() override;
    // Decommits the allocator, stops the thread and waits for it to end.
    HRESULT Inactive() override;

    // The command channel towards the streaming thread.
    HRESULT Init() { return CallWorker(CMD_INIT); }
    HRESULT Exit() { return CallWorker(CMD_EXIT); }
    HRESULT Run() { return CallWorker(CMD_RUN); }
    HRESULT Pause() { return CallWorker(CMD_PAUSE); }
    HRESULT Stop() { return CallWorker(CMD_STOP); }
    using CBaseOutputPin::Run;
    Command GetRequest() { return static_cast<Command>(CAMThread::GetRequest()); }
    BOOL CheckRequest(Command* command);

    DWORD ThreadProc() override;
    // Gets a buffer (retried after 1 ms), fills and delivers samples until a command other
    // than run or pause arrives, FillBuffer ends the stream, or downstream refuses a sample.
    virtual HRESULT DoBufferProcessingLoop();

    // Accepts exactly the type of the single-type GetMediaType.
    HRESULT CheckMediaType(const CMediaType* type) override;
    // Position 0 is the single-type form's type; VFW_S_NO_MORE_ITEMS beyond.
    HRESULT GetMediaType(int position, CMediaType* type) override;
    virtual HRESULT GetMediaType(CMediaType* type) { return E_UNEXPECTED; }

    // Weak: the filter owns the pin.
    CSource* const parentFilter;
};
