// The network source filter's list of the sessions announced by SAP on the local network
// (the Network page's list, player.exe --list): each with its name, where it is sent and its
// codec. The filter listens only from the first call on until StopListening or its release,
// and what it lists can only name a stream: "sap://NAME" (or the address) opens it.
#pragma once

#include <windows.h>
#include <unknwn.h>

// {DE670B50-C390-4141-856B-906AD4CA06FF}
inline constexpr IID IID_IAnnouncedSessions = {
    0xde670b50, 0xc390, 0x4141, {0x85, 0x6b, 0x90, 0x6a, 0xd4, 0xca, 0x06, 0xff}};

// A session's name (UTF-8, s=), its address ("234.5.6.7:5004", "[ff0e::1]:5004") and its
// codec as announced ("MPA", "L16"), each cut to fit with its terminator.
inline constexpr int AnnouncedNameSize = 256;
inline constexpr int AnnouncedAddressSize = 80;
inline constexpr int AnnouncedCodecSize = 32;
// The most sessions the filter keeps.
inline constexpr int MaxAnnouncedSessions = 256;

struct AnnouncedSessionEntry {
    char name[AnnouncedNameSize];
    char address[AnnouncedAddressSize];
    char codec[AnnouncedCodecSize];
};

struct IAnnouncedSessions : public IUnknown {
    // Starts listening when the filter does not yet, then copies the sessions heard so far,
    // in the order first heard, at most max of them, into entries; *count is how many there
    // are. S_OK; E_POINTER for a null count (or null entries with max above 0); the socket's
    // failure when the filter cannot listen. Any thread.
    virtual HRESULT STDMETHODCALLTYPE GetAnnouncedSessions(AnnouncedSessionEntry* entries, int max,
                                                           int* count) = 0;
    // Stops listening; S_OK, also when the filter did not listen.
    virtual HRESULT STDMETHODCALLTYPE StopListening() = 0;
};
