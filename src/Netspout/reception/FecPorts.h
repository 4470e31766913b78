// The two ports of Pro-MPEG FEC beside an RTP transport stream's: the columns' FEC on the
// stream's port + 2, the rows' on port + 4. Each socket is bound as the stream's is and joins
// the stream's group (and source) on the adapter the stream comes on; its datagrams signal the
// stream socket's event, so the worker waits on one event for all three.
//
// Threads: the receive worker adds the ports, receives from them and joins them again with the
// stream's socket (GroupJoins' companion); the owner closes them after the worker has ended.
#pragma once

#include <winsock2.h>

#include "FecPacket.h"
#include "GroupJoins.h"
#include "IpAddress.h"
#include "Membership.h"
#include "UniqueSocket.h"

#include <cstdint>

class FecPorts : public JoinCompanion {
public:
    static constexpr int ColumnPortOffset = 2;
    static constexpr int RowPortOffset = 4;
    static int PortOffset(FecLine line) {
        return line == FecLine::Row ? RowPortOffset : ColumnPortOffset;
    }

    // Takes s, bound on line's port; joins groupAddress (IpFamily::None for a unicast stream:
    // no join) from sourceAddress on the adapter of that key (Membership::Join), and has event
    // signalled for its datagrams. False, s closed, when a step failed: the stream plays on
    // without that line.
    bool Add(FecLine line, UniqueSocket s, const IpAddress& groupAddress,
             const IpAddress& sourceAddress, std::uint32_t adapterKey, HANDLE event);
    bool IsOpen() const;
    // One waiting datagram of line's port, as ReceiveDatagram answers (UdpSocketCalls.h);
    // NoDatagram when the port is not open.
    int Receive(FecLine line, char* buffer, int size, IpAddress* sender);
    // Leaves the groups and closes the sockets; again: nothing.
    void Close();

    // JoinCompanion
    void LeaveWithStream() override;
    void JoinWithStream(bool sourceSpecific) override;

private:
    struct Port {
        UniqueSocket socket;
        Membership membership;
    };
    Port& PortOf(FecLine line) { return ports[line == FecLine::Row ? 1 : 0]; }

    Port ports[2];
    // What Add joined, for the joins again with the stream's.
    IpAddress group;
    IpAddress source;
    std::uint32_t adapter = 0;
};
