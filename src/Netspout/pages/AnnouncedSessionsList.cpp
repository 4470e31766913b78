// The announced sessions' list of the Network page.
#include "AnnouncedSessionsList.h"

#include "SessionUrl.h"
#include "Utf8Text.h"

#include <cstdio>
#include <strmif.h>

void AnnouncedSessionsList::Connect(IUnknown* object) {
    Disconnect();
    if (!object)
        return;
    sessions.QueryFrom(object, IID_IAnnouncedSessions);
}

void AnnouncedSessionsList::Disconnect() {
    if (sessions)
        sessions->StopListening();
    sessions.Reset();
    names.clear();
}

void AnnouncedSessionsList::Fill(HWND list) {
    SendMessageW(list, LB_RESETCONTENT, 0, 0);
    names.clear();
    std::vector<AnnouncedSessionEntry> entries(MaxAnnouncedSessions);
    int count = 0;
    if (!sessions ||
        FAILED(sessions->GetAnnouncedSessions(entries.data(), MaxAnnouncedSessions, &count))) {
        SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"(not listening)"));
        return;
    }
    if (count == 0)
        SendMessageW(list, LB_ADDSTRING, 0,
                     reinterpret_cast<LPARAM>(L"(none heard yet: Refresh to look again)"));
    for (int i = 0; i < count && i < MaxAnnouncedSessions; ++i) {
        const AnnouncedSessionEntry& e = entries[i];
        char line[AnnouncedNameSize + AnnouncedAddressSize + AnnouncedCodecSize + 8];
        std::snprintf(line, sizeof line, "%s  -  %s  %s", e.name, e.address, e.codec);
        SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Utf8ToWide(line).c_str()));
        names.push_back(e.name);
    }
}

HRESULT AnnouncedSessionsList::Open(int index) {
    if (index < 0 || static_cast<size_t>(index) >= names.size() || !sessions)
        return E_INVALIDARG;
    ComPtr<IFileSourceFilter> file;
    HRESULT hr = file.QueryFrom(sessions.Get(), IID_IFileSourceFilter);
    if (SUCCEEDED(hr))
        hr = file->Load(
            Utf8ToWide(SessionUrl(names[static_cast<size_t>(index)].c_str()).c_str()).c_str(),
            nullptr);
    return hr;
}
