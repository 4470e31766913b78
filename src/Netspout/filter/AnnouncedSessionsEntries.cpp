// IAnnouncedSessions: the session directory of the filter's listing, opened by the first call
// and kept until StopListening or the filter's release.
#include "DatagramSourceFilter.h"

#include "SessionDirectory.h"

#include <cstdio>
#include <new>

namespace {

void CopyEntry(const AnnouncedSession& session, AnnouncedSessionEntry* entry) {
    std::snprintf(entry->name, sizeof entry->name, "%s", session.name);
    std::snprintf(entry->address, sizeof entry->address, "%s", session.address);
    std::snprintf(entry->codec, sizeof entry->codec, "%s", session.codec);
}

} // namespace

HRESULT STDMETHODCALLTYPE DatagramSourceFilter::GetAnnouncedSessions(AnnouncedSessionEntry* entries,
                                                                     int max, int* count) {
    if (!count || (!entries && max > 0))
        return E_POINTER;
    *count = 0;
    CAutoLock held(&directoryLock);
    if (!directory) {
        std::unique_ptr<SessionDirectory> opening(new (std::nothrow) SessionDirectory);
        if (!opening)
            return E_OUTOFMEMORY;
        const HRESULT hr = opening->Open();
        if (FAILED(hr))
            return hr;
        directory = std::move(opening);
    }
    int n = 0;
    directory->ForEach([&](const AnnouncedSession& session) {
        if (n < max)
            CopyEntry(session, &entries[n]);
        ++n;
    });
    *count = n;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE DatagramSourceFilter::StopListening() {
    std::unique_ptr<SessionDirectory> closing;
    {
        CAutoLock held(&directoryLock);
        closing = std::move(directory);
    }
    // Outside the lock: the close waits for the directory's worker.
    closing.reset();
    return S_OK;
}
