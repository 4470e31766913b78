// The session directory: a socket on the SAP port joined to the groups that announcers send
// to, and a worker that keeps what they announce in a SessionTable. It runs only while its
// owner keeps it open (a Load of an announced name, the Network page's list, a listing), and
// what it keeps can only name a stream: a caller opens that stream as it opens any address.
//
// Threads: the owner opens, closes and destroys it; any thread may copy from it while it is
// open; the worker receives. tableLock is a leaf, held only to take a datagram into the table
// or to copy from it.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include "Membership.h"
#include "SessionTable.h"
#include "UniqueSocket.h"
#include "WorkerThread.h"
#include "wxutil.h"

#include <cstdint>

// The SAP port, and the groups listened to: the global scope's (ffmpeg's default, and VLC's
// for a stream of global scope), the local scope's (VLC's for 239.255.0.0/16, AES67 and Dante
// devices), the organisation-local scope's (VLC's for 239.192.0.0/14), the link-local one's,
// and PulseAudio's (module-rtp-send announces to its stream's group, 224.0.0.56 by default).
constexpr int SapPort = 9875;
constexpr std::uint32_t SapGroups[] = {0xE0027FFE, 0xEFFFFFFF, 0xEFC3FFFF, 0xE00000FF, 0xE0000038};
constexpr int SapGroupCount = sizeof SapGroups / sizeof SapGroups[0];
// IPv6: FF0X::2:7FFE of the link-local, site-local, organisation-local and global scopes.
constexpr const char* SapGroups6[] = {"ff02::2:7ffe", "ff05::2:7ffe", "ff08::2:7ffe",
                                      "ff0e::2:7ffe"};
constexpr int SapGroup6Count = sizeof SapGroups6 / sizeof SapGroups6[0];

class SessionDirectory : private WorkerThread {
public:
    SessionDirectory() = default;
    ~SessionDirectory() override;

    // Binds the port, joins the groups (a group that cannot be joined is left out; none at
    // all fails; a machine without IPv6 listens on IPv4 alone) and starts the worker. Once.
    HRESULT Open();
    void Close();

    // Any thread, while open.
    // Calls visit with each session heard, in the order first heard, under the table's lock.
    template <class Visit> void ForEach(Visit visit) const {
        CAutoLock held(&tableLock);
        for (int i = 0; i < table.Count(); ++i)
            visit(table.At(i));
    }
    // The description of the first session named name into text (SapMaxDescription bytes);
    // false when none is.
    bool CopyDescription(const char* name, std::uint8_t* text, int* length) const;
    // The names heard, joined by ", " and cut to fit size.
    void Names(char* text, int size) const;

protected:
    DWORD Execute() override;

private:
    // The IPv6 socket and its joins; nothing when it cannot be made or joins nothing.
    void OpenIpv6();
    // Takes what is waiting on s into the table; false when nothing was.
    bool TakeWaiting(SOCKET s, char* buffer);

    UniqueSocket socket;
    UniqueSocket socket6;
    Membership memberships6[SapGroup6Count];
    UniqueHandle datagramEvent;
    // The receive wait's nudge, which nothing signals: the stop event ends the wait.
    UniqueHandle wakeEvent;
    Membership memberships[SapGroupCount];
    mutable CCritSec tableLock;
    SessionTable table;
};
