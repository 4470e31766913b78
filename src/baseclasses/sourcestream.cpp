// CSourceStream: an output pin whose own thread fills and delivers samples, driven by commands
// from the filter's state changes.
#include "source.h"

// Produces samples on a thread of its own, steered by commands that each wait for a reply. Active
// commits the allocator, creates the thread and sends init, then pause, on which ThreadProc enters
// DoBufferProcessingLoop. There each sample goes from GetDeliveryBuffer through FillBuffer to
// Deliver, with a look for a new command before each round. Inactive decommits, then sends stop
// and exit and waits for the thread to end. The pin is in its filter's array from construction to
// destruction.
CSourceStream::CSourceStream(LPCTSTR objectName, HRESULT* phr, CSource* filter, LPCWSTR pinName)
    : CAMThread(phr), CBaseOutputPin(objectName, filter, filter->pStateLock(), phr, pinName),
      parentFilter(filter) {
    HRESULT hr = filter->AddPin(this);
    if (FAILED(hr) && phr)
        *phr = hr;
}

CSourceStream::~CSourceStream() {
    parentFilter->RemovePin(this);
}

HRESULT STDMETHODCALLTYPE CSourceStream::QueryId(LPWSTR* id) {
    if (!id)
        return E_POINTER;
    *id = nullptr;
    // FindPinNumber gives -1 for a pin that is not in the array, which becomes 0 here and fails
    // the next test.
    int number = parentFilter->FindPinNumber(this) + 1;
    if (number < 1)
        return E_FAIL;
    WCHAR text[12];
    int length = 0;
    WCHAR reversed[12];
    do {
        // Digits come out lowest first: 12 gives 2, then 1, and the loop below turns them round.
        // An int has at most 10 digits, so 12 places also hold the terminator.
        reversed[length++] = static_cast<WCHAR>(L'0' + number % 10);
        number /= 10;
    } while (number > 0);
    for (int i = 0; i < length; i++)
        text[i] = reversed[length - 1 - i];
    text[length] = L'\0';
    auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc((length + 1) * sizeof(WCHAR)));
    if (!copy)
        return E_OUTOFMEMORY;
    lstrcpyW(copy, text);
    *id = copy;
    return S_OK;
}

BOOL CSourceStream::CheckRequest(Command* command) {
    DWORD request = 0;
    if (!CAMThread::CheckRequest(&request))
        return FALSE;
    if (command)
        *command = static_cast<Command>(request);
    return TRUE;
}

HRESULT CSourceStream::Active() {
    CAutoLock lock(parentFilter->pStateLock());
    if (parentFilter->IsActive())
        return S_FALSE;
    // A source may leave some of its pins unconnected; those get no thread.
    if (!IsConnected())
        return S_OK;
    HRESULT hr = CBaseOutputPin::Active();
    if (FAILED(hr))
        return hr;
    if (ThreadExists())
        return S_OK;
    if (!Create()) {
        // Takes back the commit made above, so a failed start does not leave the allocator
        // committed.
        CBaseOutputPin::Inactive();
        return E_FAIL;
    }
    // Waits for the reply that ThreadProc gives after OnThreadCreate, with the state lock held all
    // the while. An OnThreadCreate that waits for that lock would therefore never finish.
    hr = Init();
    if (FAILED(hr)) {
        // The thread ends by itself after a failed start.
        Close();
        CBaseOutputPin::Inactive();
        return hr;
    }
    return Pause();
}

HRESULT CSourceStream::Inactive() {
    CAutoLock lock(parentFilter->pStateLock());
    if (!IsConnected())
        return S_OK;
    // Decommit first: a thread waiting in GetBuffer for a free sample is let go.
    HRESULT hr = CBaseOutputPin::Inactive();
    if (ThreadExists()) {
        // Stop has to precede Exit: the buffer loop leaves on CMD_STOP but refuses CMD_EXIT and
        // carries on, and Close would then wait for ever. The state lock is held here too, so
        // FillBuffer must not wait for it.
        Stop();
        Exit();
        Close();
    }
    return hr;
}

DWORD CSourceStream::ThreadProc() {
    for (;;) {
        Command command = GetRequest();
        if (command == CMD_INIT)
            break;
        Reply(static_cast<DWORD>(E_UNEXPECTED));
    }
    HRESULT hr = OnThreadCreate();
    if (FAILED(hr)) {
        OnThreadDestroy();
        Reply(static_cast<DWORD>(hr));
        return 1;
    }
    Reply(S_OK);

    for (;;) {
        Command command = GetRequest();
        switch (command) {
        case CMD_EXIT:
            Reply(S_OK);
            OnThreadDestroy();
            return 0;
        case CMD_RUN:
        case CMD_PAUSE:
            // Answered before the loop starts, because the caller is blocked until the reply and
            // the loop may last as long as the stream.
            Reply(S_OK);
            DoBufferProcessingLoop();
            break;
        case CMD_STOP:
            Reply(S_OK);
            break;
        default:
            Reply(static_cast<DWORD>(E_NOTIMPL));
            break;
        }
    }
}

HRESULT CSourceStream::DoBufferProcessingLoop() {
    OnThreadStartPlay();
    for (;;) {
        Command command;
        if (CheckRequest(&command)) {
            if (command == CMD_RUN || command == CMD_PAUSE) {
                // Samples are being produced already, so run and pause need no more than an
                // answer.
                Reply(S_OK);
                continue;
            }
            if (command == CMD_STOP)
                return S_OK; // ThreadProc answers it
            Reply(static_cast<DWORD>(E_UNEXPECTED));
            continue;
        }

        ComPtr<IMediaSample> sample;
        HRESULT hr = GetDeliveryBuffer(sample.Put(), nullptr, nullptr, 0);
        if (FAILED(hr) || !sample) {
            // Decommitted or out of buffers: look again after a millisecond, or for a command.
            Sleep(1);
            continue;
        }

        hr = FillBuffer(sample.Get());
        if (hr == S_OK) {
            hr = Deliver(sample.Get());
            // S_FALSE counts as a refusal just like an error, and no end of stream is sent in
            // either case.
            if (hr != S_OK)
                return S_OK; // downstream refused: wait for the next command
            continue;
        }
        // The sample goes back before the end of the stream is delivered.
        sample.Reset();
        // Reached when FillBuffer ends the stream and when it fails, so downstream sees an end
        // both times; a failure is also reported to the graph.
        DeliverEndOfStream();
        if (FAILED(hr))
            parentFilter->NotifyEvent(EC_ERRORABORT, hr, 0);
        return hr;
    }
}

HRESULT CSourceStream::CheckMediaType(const CMediaType* type) {
    if (!type)
        return E_POINTER;
    CAutoLock lock(parentFilter->pStateLock());
    CMediaType offered;
    HRESULT hr = GetMediaType(&offered);
    if (FAILED(hr))
        return hr;
    return offered == *type ? S_OK : E_FAIL;
}

HRESULT CSourceStream::GetMediaType(int position, CMediaType* type) {
    if (!type)
        return E_POINTER;
    CAutoLock lock(parentFilter->pStateLock());
    if (position < 0)
        return E_INVALIDARG;
    // With a single type on offer, position 1 already ends the enumeration. A source with more
    // types has to override CheckMediaType as well, since that compares with the single type
    // alone.
    if (position > 0)
        return VFW_S_NO_MORE_ITEMS;
    return GetMediaType(type);
}
