#include "Membership.h"

#include <ws2tcpip.h>

#include <cstring>

#include "JoinPlan.h"
#include "UdpSocketCalls.h"

namespace {

ip_mreq AnySource(const IpAddress& group, std::uint32_t interfaceAddress) {
    ip_mreq request = {};
    request.imr_multiaddr.s_addr = htonl(group.V4Value());
    request.imr_interface.s_addr = htonl(interfaceAddress);
    return request;
}

ip_mreq_source SourceSpecific(const IpAddress& group, const IpAddress& source,
                              std::uint32_t interfaceAddress) {
    ip_mreq_source request = {};
    request.imr_multiaddr.s_addr = htonl(group.V4Value());
    request.imr_sourceaddr.s_addr = htonl(source.V4Value());
    request.imr_interface.s_addr = htonl(interfaceAddress);
    return request;
}

ipv6_mreq AnySource6(const IpAddress& group, std::uint32_t index) {
    ipv6_mreq request = {};
    std::memcpy(&request.ipv6mr_multiaddr, group.bytes, sizeof group.bytes);
    request.ipv6mr_interface = index;
    return request;
}

void PutAddress6(const IpAddress& address, SOCKADDR_STORAGE* into) {
    auto* in6 = reinterpret_cast<sockaddr_in6*>(into);
    in6->sin6_family = AF_INET6;
    std::memcpy(&in6->sin6_addr, address.bytes, sizeof address.bytes);
    in6->sin6_scope_id = address.zone;
}

// The protocol-independent request, the only source-specific join IPv6 has.
group_source_req SourceSpecific6(const IpAddress& group, const IpAddress& source,
                                 std::uint32_t index) {
    group_source_req request = {};
    request.gsr_interface = index;
    PutAddress6(group, &request.gsr_group);
    PutAddress6(source, &request.gsr_source);
    return request;
}

template <typename Request>
int SetRequest(SOCKET s, int level, int option, const Request& request) {
    return SocketError(
        setsockopt(s, level, option, reinterpret_cast<const char*>(&request), sizeof request));
}

// The errors with which a platform says it has no source-specific joins (or none for this
// request): the any-source join with the source check takes over. Wine refuses IPv4's with
// WSAEINVAL and has no MCAST_* options at all (WSAENOPROTOOPT), as older Windows versions.
bool IsRefusal(int error) {
    return error == WSAEINVAL || error == WSAENOPROTOOPT || error == WSAEOPNOTSUPP;
}

} // namespace

int Membership::JoinSourceSpecific(SOCKET s, const IpAddress& groupAddress,
                                   const IpAddress& sourceAddress, std::uint32_t adapterKey) {
    if (groupAddress.IsV6())
        return SetRequest(s, IPPROTO_IPV6, MCAST_JOIN_SOURCE_GROUP,
                          SourceSpecific6(groupAddress, sourceAddress, adapterKey));
    return SetRequest(s, IPPROTO_IP, IP_ADD_SOURCE_MEMBERSHIP,
                      SourceSpecific(groupAddress, sourceAddress, adapterKey));
}

int Membership::JoinAnySource(SOCKET s, const IpAddress& groupAddress, std::uint32_t adapterKey) {
    if (groupAddress.IsV6())
        return SetRequest(s, IPPROTO_IPV6, IPV6_ADD_MEMBERSHIP,
                          AnySource6(groupAddress, adapterKey));
    return SetRequest(s, IPPROTO_IP, IP_ADD_MEMBERSHIP, AnySource(groupAddress, adapterKey));
}

int Membership::Join(SOCKET s, std::uint32_t groupAddress, std::uint32_t sourceAddress,
                     std::uint32_t interfaceAddress, bool sourceSpecific, unsigned long routed) {
    return Join(s, IpAddress::V4(groupAddress),
                sourceAddress == 0 ? IpAddress() : IpAddress::V4(sourceAddress), interfaceAddress,
                sourceSpecific, routed);
}

int Membership::Join(SOCKET s, const IpAddress& groupAddress, const IpAddress& sourceAddress,
                     std::uint32_t adapterKey, bool sourceSpecific, unsigned long routed) {
    Leave();
    const bool hasSource = sourceAddress.family != IpFamily::None;
    if (hasSource && sourceSpecific) {
        const int error = JoinSourceSpecific(s, groupAddress, sourceAddress, adapterKey);
        if (error == 0) {
            kind = ReceptionJoinSourceSpecific;
        } else if (!IsRefusal(error)) {
            return error;
        }
    }
    if (kind == ReceptionJoinNone) {
        const int error = JoinAnySource(s, groupAddress, adapterKey);
        if (error != 0)
            return error;
        kind = hasSource ? ReceptionJoinSourceChecked : ReceptionJoinAnySource;
    }
    sock = s;
    group = groupAddress;
    source = sourceAddress;
    adapter = adapterKey;
    routedIndex = adapterKey == 0 && !groupAddress.IsV6() ? routed : 0;
    return 0;
}

int Membership::Spread(const std::vector<std::uint32_t>& adapters) {
    if (kind == ReceptionJoinNone || adapter != 0 || IsSpread())
        return 0;
    int added = 0;
    try {
        for (std::uint32_t key : adapters) {
            Membership extra;
            if (extra.Join(sock, group, source, key, kind == ReceptionJoinSourceSpecific) == 0) {
                spread.push_back(extra);
                ++added;
            }
        }
    } catch (...) {
        // No room for one more: what is joined stays joined, and is left with the rest.
    }
    return added;
}

void Membership::Keep(std::uint32_t key) {
    if (key == 0 || !IsSpread())
        return;
    for (size_t i = 0; i < spread.size(); ++i) {
        if (spread[i].adapter != key)
            continue;
        if (group.IsV6()) {
            KeepAdded(spread[i]);
            return;
        }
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

void Membership::KeepAdded(Membership kept) {
    // An IPv6 drop on interface 0 leaves the group's most recent membership of the socket
    // whatever its interface (Linux does, under Wine), which would be an added one: everything
    // is left, the added joins (by index) before the routed one, and the kept adapter joined
    // again alone.
    Leave();
    Join(kept.sock, kept.group, kept.source, kept.adapter,
         kept.kind == ReceptionJoinSourceSpecific);
}

int Membership::Leave() {
    int error = 0;
    for (Membership& extra : spread)
        extra.Leave();
    spread.clear();
    if (kind != ReceptionJoinNone && group.IsV6()) {
        error =
            kind == ReceptionJoinSourceSpecific
                ? SetRequest(sock, IPPROTO_IPV6, MCAST_LEAVE_SOURCE_GROUP,
                             SourceSpecific6(group, source, adapter))
                : SetRequest(sock, IPPROTO_IPV6, IPV6_DROP_MEMBERSHIP, AnySource6(group, adapter));
    } else if (kind != ReceptionJoinNone) {
        const DropForms forms = DropInterfaces(adapter, routedIndex);
        for (int i = 0; i < forms.count; ++i)
            if ((error = DropV4(forms.values[i])) == 0)
                break;
    }
    kind = ReceptionJoinNone;
    sock = INVALID_SOCKET;
    return error;
}

int Membership::DropV4(std::uint32_t interfaceValue) {
    return kind == ReceptionJoinSourceSpecific
               ? SetRequest(sock, IPPROTO_IP, IP_DROP_SOURCE_MEMBERSHIP,
                            SourceSpecific(group, source, interfaceValue))
               : SetRequest(sock, IPPROTO_IP, IP_DROP_MEMBERSHIP, AnySource(group, interfaceValue));
}
