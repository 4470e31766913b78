// The listing through the registered source filter's IAnnouncedSessions.
#include "SessionListing.h"

#include "ComPtr.h"
#include "IAnnouncedSessions.h"
#include "IDatagramSource.h"
#include "SessionUrl.h"

#include <objbase.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

int List(IAnnouncedSessions* sessions, double seconds) {
    int count = 0;
    HRESULT hr = sessions->GetAnnouncedSessions(nullptr, 0, &count);
    if (FAILED(hr)) {
        std::fprintf(stderr, "player: the session directory did not listen (0x%08lX)\n",
                     static_cast<unsigned long>(hr));
        return 3;
    }
    Sleep(static_cast<DWORD>(seconds * 1000));
    std::vector<AnnouncedSessionEntry> entries(MaxAnnouncedSessions);
    hr = sessions->GetAnnouncedSessions(entries.data(), MaxAnnouncedSessions, &count);
    sessions->StopListening();
    if (FAILED(hr))
        return 3;
    std::printf("player: %d session%s announced within %.0f s\n", count, count == 1 ? "" : "s",
                seconds);
    for (int i = 0; i < count && i < MaxAnnouncedSessions; ++i)
        std::printf("%s  %s  %s  %s\n", entries[i].name, entries[i].address,
                    entries[i].codec[0] ? entries[i].codec : "-",
                    SessionUrl(entries[i].name).c_str());
    return 0;
}

} // namespace

int ListAnnouncedSessions(double seconds) {
    const HRESULT init = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    int code = 3;
    {
        ComPtr<IAnnouncedSessions> sessions;
        const HRESULT hr =
            CoCreateInstance(CLSID_DatagramSourceFilter, nullptr, CLSCTX_INPROC_SERVER,
                             IID_IAnnouncedSessions, sessions.PutVoid());
        if (FAILED(hr))
            std::fprintf(stderr,
                         "player: the network source cannot be made (0x%08lX): regsvr32 "
                         "Netspout.ax\n",
                         static_cast<unsigned long>(hr));
        else
            code = List(sessions.Get(), seconds);
    }
    if (SUCCEEDED(init))
        CoUninitialize();
    return code;
}
