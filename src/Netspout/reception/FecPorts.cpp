// The FEC ports' sockets: joined, signalled, drained and closed.
#include "FecPorts.h"

#include "UdpSocketCalls.h"

#include <utility>

bool FecPorts::Add(FecLine line, UniqueSocket s, const IpAddress& groupAddress,
                   const IpAddress& sourceAddress, std::uint32_t adapterKey, HANDLE event) {
    group = groupAddress;
    source = sourceAddress;
    adapter = adapterKey;
    Port& port = PortOf(line);
    port.membership.Leave();
    port.socket.Reset();
    if (group.family != IpFamily::None &&
        port.membership.Join(s.Get(), group, source, adapter) != 0)
        return false;
    if (SignalDatagrams(s.Get(), event) != 0) {
        // The group is left while the socket is still open.
        port.membership.Leave();
        return false;
    }
    port.socket = std::move(s);
    return true;
}

bool FecPorts::IsOpen() const {
    return ports[0].socket || ports[1].socket;
}

int FecPorts::Receive(FecLine line, char* buffer, int size, IpAddress* sender) {
    Port& port = PortOf(line);
    if (!port.socket)
        return NoDatagram;
    return ReceiveDatagram(port.socket.Get(), buffer, size, sender);
}

void FecPorts::Close() {
    for (Port& port : ports) {
        port.membership.Leave();
        port.socket.Reset();
    }
}

void FecPorts::LeaveWithStream() {
    for (Port& port : ports)
        port.membership.Leave();
}

void FecPorts::JoinWithStream(bool sourceSpecific) {
    if (group.family == IpFamily::None)
        return;
    for (Port& port : ports)
        if (port.socket)
            port.membership.Join(port.socket.Get(), group, source, adapter, sourceSpecific);
}
