// The filter's receiver: socket and group membership, and the receive loop that detects the
// stream format and queues the datagrams.
#include "DatagramSourceFilter.h"

#include "DatagramOutputPin.h"
#include "StreamFormat.h"
#include "Packet.h"
#include "SocketSteps.h"

#include <new>

namespace {

constexpr int KernelReceiveBuffer = 65536;

HRESULT SocketResult(int error) {
    return error ? HRESULT_FROM_WIN32(error) : S_OK;
}

// Null when the packet or its copy of the bytes cannot be allocated; PushPacket refuses null.
Packet* NewPacket(const BYTE* bytes, int length) {
    Packet* packet = new (std::nothrow) Packet(bytes, static_cast<DWORD>(length));
    if (packet && packet->GetByteCount() != static_cast<DWORD>(length)) {
        delete packet;
        return nullptr;
    }
    return packet;
}

} // namespace

HRESULT DatagramSourceFilter::IsMulticastAddress(const char* address, bool* multicast) {
    if (multicast)
        *multicast = false;
    if (!address || !multicast)
        return E_POINTER;
    // Numeric text only: inet_addr resolves no names. 255.255.255.255 reads as a failure too.
    const u_long parsed = inet_addr(address);
    if (parsed == INADDR_NONE)
        return E_FAIL;
    const u_long host = ntohl(parsed);
    *multicast = host > 0xDFFFFFFFu && host < 0xF0000000u;
    return S_OK;
}

HRESULT DatagramSourceFilter::OpenReception() {
    // The address decides how the port is shared, so it is tested before anything is made.
    bool multicast = false;
    HRESULT hr = IsMulticastAddress(addressText, &multicast);
    if (FAILED(hr))
        return hr;
    const u_long address = inet_addr(addressText);

    SOCKET created = INVALID_SOCKET;
    if (int error = CreateUdpSocket(&created))
        return HRESULT_FROM_WIN32(error);
    socket = created;
    // A multicast port is shared with the other listeners of the machine; a unicast port is
    // ours alone, so no other program's socket can take its datagrams.
    hr = SocketResult(SetReceiveBufferSize(created, KernelReceiveBuffer));
    if (SUCCEEDED(hr))
        hr =
            SocketResult(multicast ? AllowAddressReuse(created) : ClaimAddressExclusively(created));
    if (SUCCEEDED(hr))
        hr = SocketResult(BindAnyAddress(created, port));
    if (SUCCEEDED(hr) && multicast) {
        ip_mreq group = {};
        group.imr_multiaddr.s_addr = address;
        group.imr_interface.s_addr = htonl(INADDR_ANY);
        hr = SocketResult(JoinGroup(created, group));
        if (SUCCEEDED(hr))
            membership = group;
    }
    if (SUCCEEDED(hr)) {
        datagramEvent = WSACreateEvent();
        if (datagramEvent == WSA_INVALID_EVENT) {
            datagramEvent = nullptr;
            hr = HRESULT_FROM_WIN32(WSAGetLastError());
        }
    }
    if (SUCCEEDED(hr))
        hr = SocketResult(SignalDatagrams(created, datagramEvent));
    if (SUCCEEDED(hr)) {
        // The group is the address: anyone may send to it. A unicast server is the only
        // sender taken; 0.0.0.0 takes any.
        acceptedSender = multicast ? INADDR_ANY : address;
        // The flag of an earlier reception must not outlive the new worker's start.
        streamDetected = false;
        hr = Start();
    }
    if (FAILED(hr))
        CloseReception();
    return hr;
}

HRESULT DatagramSourceFilter::CloseReception() {
    // The worker ends before its socket is closed: a closed handle value is handed out again
    // at once, and a worker still about to receive would receive on another reception's
    // socket. The stop event wakes it wherever it waits.
    RequestStop();
    WaitForExit();
    const SOCKET s = socket;
    socket = INVALID_SOCKET;
    if (s != INVALID_SOCKET) {
        if (membership.imr_multiaddr.s_addr != INADDR_NONE)
            LeaveGroup(s, membership);
        CloseSocket(s);
    }
    if (datagramEvent) {
        WSACloseEvent(datagramEvent);
        datagramEvent = nullptr;
    }
    membership.imr_multiaddr.s_addr = INADDR_NONE;
    membership.imr_interface.s_addr = htonl(INADDR_ANY);
    return S_OK;
}

DWORD DatagramSourceFilter::Execute() {
    streamDetected = false;
    // This reception's socket and event stay open until this worker has ended.
    const SOCKET s = socket;
    const HANDLE arrived = datagramEvent;
    BYTE buffer[ReceiveBufferSize];
    while (!IsStopRequested()) {
        u_long sender = INADDR_ANY;
        const int n = ReceiveDatagram(s, reinterpret_cast<char*>(buffer), sizeof(buffer), &sender);
        // Nothing waiting (or a failing socket): sleep until the next datagram or the stop
        // request.
        if (n == NoDatagram) {
            if (!WaitForDatagram(arrived, StopEvent()))
                break;
            continue;
        }
        // A lost (oversized) or empty datagram is skipped.
        if (n <= 0)
            continue;
        const u_long accepted = acceptedSender;
        if (accepted != INADDR_ANY && sender != accepted)
            continue;
        // Whatever goes wrong with one datagram costs only that datagram.
        try {
            TakeDatagram(buffer, n);
        } catch (...) {
        }
    }
    return 0;
}

void DatagramSourceFilter::TakeDatagram(const BYTE* data, int n) {
    DatagramOutputPin* pin = OutputPin();
    if (!pin)
        return;
    if (streamDetected) {
        if (queueingEnabled)
            pin->PushPacket(NewPacket(data, n));
        return;
    }

    const int i = FindFrameHeader(data, n);
    if (i < 0)
        return;
    // Only the first candidate counts: a header of another layer costs the whole datagram.
    MPEGLAYER3WAVEFORMAT format;
    if (!ParseFrameHeader(data + i, &format))
        return;
    CMediaType type;
    if (FAILED(BuildStreamMediaType(format, &type)))
        return;
    {
        // The lock keeps an enumeration of the pin's types from copying a half-replaced type;
        // a connected pin keeps its connection's type.
        CAutoLock lock(pStateLock());
        if (!pin->IsConnected() && FAILED(pin->SetMediaType(&type)))
            return;
    }
    // Type first, then the flag: a caller that sees the flag may connect at once.
    streamDetected = true;
    pin->PushPacket(NewPacket(data + i, n - i));
}
