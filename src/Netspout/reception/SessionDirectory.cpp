// The session directory's socket and receive loop.
#include "SessionDirectory.h"

#include "Datagram.h"
#include "UdpSocketCalls.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

namespace {

// The worker looks at the clock this often while no announcement comes, for the timeouts.
constexpr long ExpiryCheckMs = 1000;

} // namespace

SessionDirectory::~SessionDirectory() {
    Close();
}

HRESULT SessionDirectory::Open() {
    if (!table.IsReady())
        return E_OUTOFMEMORY;
    if (int error = CreateUdpSocket(socket.Put()))
        return HRESULT_FROM_WIN32(error);
    const SOCKET s = socket.Get();
    // Every listener of the machine shares the port.
    HRESULT hr = SocketResult(AllowAddressReuse(s));
    if (SUCCEEDED(hr))
        hr = SocketResult(BindAnyAddress(s, SapPort));
    int joined = 0;
    for (int i = 0; SUCCEEDED(hr) && i < SapGroupCount; ++i)
        if (memberships[i].Join(s, SapGroups[i], 0, 0) == 0)
            ++joined;
    if (SUCCEEDED(hr) && joined == 0)
        hr = HRESULT_FROM_WIN32(WSAEADDRNOTAVAIL);
    if (SUCCEEDED(hr)) {
        *datagramEvent.Put() = WSACreateEvent();
        *wakeEvent.Put() = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        if (!datagramEvent || !wakeEvent)
            hr = HRESULT_FROM_WIN32(WSAGetLastError());
    }
    if (SUCCEEDED(hr))
        hr = SocketResult(SignalDatagrams(s, datagramEvent.Get()));
    if (SUCCEEDED(hr))
        OpenIpv6();
    if (SUCCEEDED(hr))
        hr = Start();
    if (FAILED(hr))
        Close();
    return hr;
}

void SessionDirectory::OpenIpv6() {
    UniqueSocket s6;
    if (CreateUdpSocket(s6.Put(), AF_INET6) || TakeIpv6Only(s6.Get()) ||
        AllowAddressReuse(s6.Get()) || BindIpv6Address(s6.Get(), IpAddress(), SapPort))
        return;
    int joined = 0;
    for (int i = 0; i < SapGroup6Count; ++i) {
        IpAddress group;
        if (ParseIpv6(SapGroups6[i], std::strlen(SapGroups6[i]), &group) &&
            memberships6[i].Join(s6.Get(), group, IpAddress(), 0) == 0)
            ++joined;
    }
    // Both sockets signal the one event the worker waits on.
    if (joined > 0 && SignalDatagrams(s6.Get(), datagramEvent.Get()) == 0) {
        socket6 = std::move(s6);
        return;
    }
    for (Membership& m : memberships6)
        m.Leave();
}

void SessionDirectory::Close() {
    RequestStop();
    WaitForExit();
    for (Membership& m : memberships)
        m.Leave();
    for (Membership& m : memberships6)
        m.Leave();
    socket6.Reset();
    socket.Reset();
    datagramEvent.Reset();
    wakeEvent.Reset();
}

DWORD SessionDirectory::Execute() {
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[MaxDatagramSize]);
    if (!buffer)
        return 0;
    while (!IsStopRequested()) {
        // Either socket's datagrams, until neither has one waiting.
        const bool took = TakeWaiting(socket.Get(), buffer.get());
        const bool took6 = socket6 && TakeWaiting(socket6.Get(), buffer.get());
        if (took || took6)
            continue;
        const Wakeup woken =
            WaitForDatagramFor(datagramEvent.Get(), StopEvent(), wakeEvent.Get(), ExpiryCheckMs);
        if (woken == Wakeup::Stop)
            break;
        CAutoLock held(&tableLock);
        table.Expire(GetTickCount());
    }
    return 0;
}

bool SessionDirectory::TakeWaiting(SOCKET s, char* buffer) {
    IpAddress sender;
    const int n = ReceiveDatagram(s, buffer, MaxDatagramSize, &sender);
    if (n == NoDatagram)
        return false;
    if (n > 0) {
        CAutoLock held(&tableLock);
        table.Take(reinterpret_cast<const std::uint8_t*>(buffer), n, GetTickCount());
    }
    return true;
}

bool SessionDirectory::CopyDescription(const char* name, std::uint8_t* text, int* length) const {
    CAutoLock held(&tableLock);
    const AnnouncedSession* session = table.Named(name);
    if (!session)
        return false;
    std::memcpy(text, session->description, session->length);
    *length = session->length;
    return true;
}

void SessionDirectory::Names(char* text, int size) const {
    if (size <= 0)
        return;
    text[0] = '\0';
    CAutoLock held(&tableLock);
    int used = 0;
    for (int i = 0; i < table.Count() && used < size - 1; ++i) {
        const int wrote = std::snprintf(text + used, static_cast<std::size_t>(size - used), "%s%s",
                                        i > 0 ? ", " : "", table.At(i).name);
        if (wrote < 0)
            break;
        used += wrote;
    }
}
