#include "Membership.h"

#include <ws2tcpip.h>

#include "JoinPlan.h"
#include "UdpSocketCalls.h"

namespace {

ip_mreq AnySource(std::uint32_t group, std::uint32_t interfaceAddress) {
    ip_mreq request = {};
    request.imr_multiaddr.s_addr = htonl(group);
    request.imr_interface.s_addr = htonl(interfaceAddress);
    return request;
}

ip_mreq_source SourceSpecific(std::uint32_t group, std::uint32_t source,
                              std::uint32_t interfaceAddress) {
    ip_mreq_source request = {};
    request.imr_multiaddr.s_addr = htonl(group);
    request.imr_sourceaddr.s_addr = htonl(source);
    request.imr_interface.s_addr = htonl(interfaceAddress);
    return request;
}

// The errors with which a platform says it has no source-specific joins (or none for this
// request): the any-source join with the source check takes over. Wine refuses with
// WSAEINVAL, older Windows versions with WSAENOPROTOOPT.
bool IsRefusal(int error) {
    return error == WSAEINVAL || error == WSAENOPROTOOPT || error == WSAEOPNOTSUPP;
}

} // namespace

int Membership::Join(SOCKET s, std::uint32_t groupAddress, std::uint32_t sourceAddress,
                     std::uint32_t interfaceAddr, bool sourceSpecific, unsigned long routed) {
    Leave();
    if (sourceAddress != 0 && sourceSpecific) {
        ip_mreq_source request = SourceSpecific(groupAddress, sourceAddress, interfaceAddr);
        int error =
            SocketError(setsockopt(s, IPPROTO_IP, IP_ADD_SOURCE_MEMBERSHIP,
                                   reinterpret_cast<const char*>(&request), sizeof request));
        if (error == 0) {
            kind = ReceptionJoinSourceSpecific;
        } else if (!IsRefusal(error)) {
            return error;
        }
    }
    if (kind == ReceptionJoinNone) {
        ip_mreq request = AnySource(groupAddress, interfaceAddr);
        int error =
            SocketError(setsockopt(s, IPPROTO_IP, IP_ADD_MEMBERSHIP,
                                   reinterpret_cast<const char*>(&request), sizeof request));
        if (error != 0)
            return error;
        kind = sourceAddress != 0 ? ReceptionJoinSourceChecked : ReceptionJoinAnySource;
    }
    sock = s;
    group = groupAddress;
    source = sourceAddress;
    interfaceAddress = interfaceAddr;
    routedIndex = interfaceAddr == 0 ? routed : 0;
    return 0;
}

int Membership::Spread(const std::vector<std::uint32_t>& adapters) {
    if (kind == ReceptionJoinNone || interfaceAddress != 0 || IsSpread())
        return 0;
    int added = 0;
    try {
        for (std::uint32_t adapter : adapters) {
            Membership extra;
            if (extra.Join(sock, group, source, adapter, kind == ReceptionJoinSourceSpecific) ==
                0) {
                spread.push_back(extra);
                ++added;
            }
        }
    } catch (...) {
        // No room for one more: what is joined stays joined, and is left with the rest.
    }
    return added;
}

void Membership::Keep(std::uint32_t adapter) {
    if (adapter == 0 || !IsSpread())
        return;
    for (size_t i = 0; i < spread.size(); ++i) {
        if (spread[i].interfaceAddress != adapter)
            continue;
        // The stream is on an added join: it becomes this membership, the routed one and the
        // other added ones are left.
        Membership kept = spread[i];
        spread.erase(spread.begin() + static_cast<std::ptrdiff_t>(i));
        Leave();
        *this = kept;
        return;
    }
    KeepRouted();
}

void Membership::KeepRouted() {
    std::vector<Membership> others;
    others.swap(spread);
    for (Membership& other : others)
        other.Leave();
}

int Membership::Leave() {
    int error = 0;
    for (Membership& extra : spread)
        extra.Leave();
    spread.clear();
    const DropForms forms = DropInterfaces(interfaceAddress, routedIndex);
    for (int i = 0; i < forms.count && kind != ReceptionJoinNone; ++i) {
        error = kind == ReceptionJoinSourceSpecific ? DropSourceSpecific(forms.values[i])
                                                    : DropAnySource(forms.values[i]);
        if (error == 0)
            break;
    }
    kind = ReceptionJoinNone;
    sock = INVALID_SOCKET;
    return error;
}

int Membership::DropSourceSpecific(std::uint32_t interfaceValue) {
    ip_mreq_source request = SourceSpecific(group, source, interfaceValue);
    return SocketError(setsockopt(sock, IPPROTO_IP, IP_DROP_SOURCE_MEMBERSHIP,
                                  reinterpret_cast<const char*>(&request), sizeof request));
}

int Membership::DropAnySource(std::uint32_t interfaceValue) {
    ip_mreq request = AnySource(group, interfaceValue);
    return SocketError(setsockopt(sock, IPPROTO_IP, IP_DROP_MEMBERSHIP,
                                  reinterpret_cast<const char*>(&request), sizeof request));
}
