// The network source filter's second custom interface: where and from whom its reception
// takes datagrams (the local interface, a source for a source-specific join), the watchdog
// that joins again after a silence, and the reception's status. IDatagramSource keeps the
// server and port; a source given here and one given as "S@G" to SetServer are the same one.
#pragma once

#include <windows.h>
#include <unknwn.h>

// {F3DB283C-ABFF-4DBD-A59B-BB0544325D1F}
inline constexpr IID IID_IReceptionOptions = {
    0xf3db283c, 0xabff, 0x4dbd, {0xa5, 0x9b, 0xbb, 0x05, 0x44, 0x32, 0x5d, 0x1f}};
// {78F40E3E-A63E-4388-8EAD-0F2E86EA0F65}
inline constexpr CLSID CLSID_NetworkPropertyPage = {
    0x78f40e3e, 0xa63e, 0x4388, {0x8e, 0xad, 0x0f, 0x2e, 0x86, 0xea, 0x0f, 0x65}};

// Dotted-decimal IPv4 text ("192.0.2.1") and its terminator.
inline constexpr int ReceptionAddressSize = 16;
inline constexpr int DefaultWatchdogSeconds = 10;
inline constexpr int MaxWatchdogSeconds = 3600;

struct ReceptionOptions {
    // The local interface to join on; "" joins on the interface the platform routes the
    // group to.
    char interfaceAddress[ReceptionAddressSize];
    // The only sender taken; "" takes every sender of the group. Only with a multicast group.
    char source[ReceptionAddressSize];
    // Seconds without a datagram after which the reception leaves and joins again (and again
    // every as many seconds while the silence lasts); 0 never.
    int watchdogSeconds;
};

enum ReceptionJoin {
    ReceptionJoinNone = 0,           // no reception open, or a unicast one
    ReceptionJoinAnySource = 1,      // the group from every sender
    ReceptionJoinSourceSpecific = 2, // a source-specific join: the platform filters
    ReceptionJoinSourceChecked = 3,  // the platform refused it: any-source, source checked
};

struct ReceptionStatus {
    // Seconds since the last datagram taken, or -1 when none was taken since the reception
    // opened (or none is open).
    int secondsSinceDatagram;
    // Times the watchdog joined again since the reception opened.
    int rejoins;
    ReceptionJoin join;
    // The local address of the adapter the last datagram taken came on, "" while none came or
    // where the platform cannot tell.
    char streamInterface[ReceptionAddressSize];
};

// COM methods; every one answers E_POINTER for a null pointer.
struct IReceptionOptions : public IUnknown {
    // All three options at once, checked first: E_INVALIDARG (nothing changed) for an
    // address that is no dotted quad, an interface that is no unicast address, a source
    // without a multicast group, or watchdog seconds outside 0..MaxWatchdogSeconds. A new
    // interface or source reopens the reception when the output pin is not connected (S_OK)
    // and waits for the next open otherwise (S_FALSE), as SetServer does.
    virtual HRESULT STDMETHODCALLTYPE SetReceptionOptions(const ReceptionOptions* options) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetReceptionOptions(ReceptionOptions* options) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetReceptionStatus(ReceptionStatus* status) = 0;
};

// The plug-in's export of its source's status, for a host that shows it (GetProcAddress):
// answers 1 and fills status while a graph is built, 0 otherwise. Called on the thread that
// calls the playback entries.
inline constexpr const char* ReceptionStatusExport = "lumaplayReceptionStatus";
using ReceptionStatusEntry = int(__cdecl*)(ReceptionStatus* status);
