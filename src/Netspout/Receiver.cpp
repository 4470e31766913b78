// The filter's receiver: socket and group membership, and the receive loop that hands each
// datagram to the intake (DatagramIntake.cpp).
#include "DatagramSourceFilter.h"

#include "SocketSteps.h"
#include "StreamIntake.h"

#include <memory>
#include <new>

namespace {

// A burst of a few hundred datagrams fits; a system that refuses that much gets the old size.
constexpr int KernelReceiveBuffer = 1 << 20;
constexpr int FallbackReceiveBuffer = 65536;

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
    SOCKET created = INVALID_SOCKET;
    if (int error = CreateUdpSocket(&created))
        return error;
    socket = created;
    // A failure here leaves the socket recorded; the next CloseReception closes it.
    if ((SetReceiveBufferSize(created, KernelReceiveBuffer) &&
         SetReceiveBufferSize(created, FallbackReceiveBuffer)) ||
        AllowAddressReuse(created) || BindAnyAddress(created, port))
        return E_FAIL;

    bool multicast = false;
    HRESULT hr = IsMulticastAddress(addressText, &multicast);
    if (FAILED(hr)) {
        CloseReception();
        return hr;
    }
    const u_long address = inet_addr(addressText);
    if (multicast) {
        ip_mreq group = {};
        group.imr_multiaddr.s_addr = address;
        group.imr_interface.s_addr = htonl(INADDR_ANY);
        if (JoinGroup(created, group)) {
            CloseReception();
            return E_FAIL;
        }
        membership = group;
        // The group is the address: anyone may send to it.
        acceptedSender = INADDR_ANY;
    } else {
        // A unicast server is the only sender taken; 0.0.0.0 takes any.
        acceptedSender = address;
    }

    // The flag of an earlier reception must not outlive the new worker's start.
    streamDetected = false;
    hr = Start();
    if (FAILED(hr)) {
        CloseReception();
        return hr;
    }
    return S_OK;
}

HRESULT DatagramSourceFilter::CloseReception() {
    // Forget the socket and ask for the stop before the close wakes the worker, so the worker
    // neither receives again on a closed (or reused) handle nor misses the request.
    const SOCKET s = socket;
    socket = INVALID_SOCKET;
    RequestStop();
    if (s != INVALID_SOCKET) {
        if (membership.imr_multiaddr.s_addr != INADDR_NONE)
            LeaveGroup(s, membership);
        CloseSocket(s);
    }
    membership.imr_multiaddr.s_addr = INADDR_NONE;
    membership.imr_interface.s_addr = htonl(INADDR_ANY);
    return S_OK;
}

DWORD DatagramSourceFilter::Execute() {
    streamDetected = false;
    // One buffer for the largest datagram, and the intake's state, made once per reception.
    std::unique_ptr<BYTE[]> buffer(new (std::nothrow) BYTE[StreamIntake::MaxDatagramSize]);
    StreamIntake intake;
    if (!buffer || !intake.IsReady())
        return 0;
    while (!IsStopRequested()) {
        u_long sender = INADDR_ANY;
        const int n = ReceiveDatagram(socket, reinterpret_cast<char*>(buffer.get()),
                                      StreamIntake::MaxDatagramSize, &sender);
        // Failed (or woken by the close) and empty receives are skipped.
        if (n <= 0)
            continue;
        const u_long accepted = acceptedSender;
        if (accepted != INADDR_ANY && sender != accepted)
            continue;
        // Whatever goes wrong with one datagram costs only that datagram.
        try {
            TakeDatagram(intake, buffer.get(), n);
        } catch (...) {
        }
    }
    return 0;
}
