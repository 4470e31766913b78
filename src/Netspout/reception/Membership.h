// One socket's membership in a multicast group: any-source or source-specific, on a chosen
// local interface or the one the platform routes the group to. When the platform refuses the
// source-specific join, the membership is any-source and Accepts checks each datagram's
// source instead. Groups and sources are of either family (IPv4 joins with IP_ADD_MEMBERSHIP
// and IP_ADD_SOURCE_MEMBERSHIP, IPv6 ones with IPV6_ADD_MEMBERSHIP and
// MCAST_JOIN_SOURCE_GROUP). An adapter is named by its key: an IPv4 join's interface address
// (host order), an IPv6 join's interface index; 0 is the one the platform routes to. Every
// step answers 0 or the platform's socket error number.
#pragma once

#include <winsock2.h>

#include "IReceptionOptions.h"
#include "IpAddress.h"

#include <cstdint>
#include <vector>

class Membership {
public:
    // source of IpFamily::None: every sender; adapter 0: as routed, for IPv4 to the adapter of
    // interface index routedIndex (0: unknown), by which the join is dropped. sourceSpecific
    // false: the join is any-source with the source checked even when a source is given (the
    // platform's source-specific join is not even tried).
    int Join(SOCKET s, const IpAddress& group, const IpAddress& source, std::uint32_t adapter,
             bool sourceSpecific = true, unsigned long routedIndex = 0);
    // IPv4 values in host order (0: no source, as routed).
    int Join(SOCKET s, std::uint32_t group, std::uint32_t source, std::uint32_t interfaceAddress,
             bool sourceSpecific = true, unsigned long routedIndex = 0);
    // Drops what Join and Spread made (nothing when they made nothing); an IPv4 membership in
    // the forms DropInterfaces gives, each until one is taken.
    int Leave();

    // A join as routed that takes nothing may sit on the wrong adapter (a virtual one with the
    // lowest metric): joins the group on each of adapters too, with the same kind of join.
    // Nothing for a join on a chosen interface. Answers how many joins it added (an adapter
    // the routed join already holds refuses, and is left to it).
    int Spread(const std::vector<std::uint32_t>& adapters);
    bool IsSpread() const { return !spread.empty(); }
    // The stream came on adapter (0: unknown): keeps the one membership that carries it and
    // leaves the others. An adapter none of the added joins is on is the routed one's.
    void Keep(std::uint32_t adapter);
    // Keeps the join as routed alone, leaving the ones Spread added.
    void KeepRouted();

    ReceptionJoin Kind() const { return kind; }
    // True when a datagram from sender belongs to the reception.
    bool Accepts(const IpAddress& sender) const {
        return source.family == IpFamily::None || sender.SameHost(source);
    }
    bool Accepts(std::uint32_t sender) const { return Accepts(IpAddress::V4(sender)); }

private:
    int JoinSourceSpecific(SOCKET s, const IpAddress& group, const IpAddress& source,
                           std::uint32_t adapter);
    int JoinAnySource(SOCKET s, const IpAddress& group, std::uint32_t adapter);
    // Keep for an IPv6 group whose stream is on kept, one of the added joins.
    void KeepAdded(Membership kept);
    // One IPv4 drop with imr_interface interfaceValue (host order): 0 or the socket error.
    int DropV4(std::uint32_t interfaceValue);

    SOCKET sock = INVALID_SOCKET;
    IpAddress group;
    IpAddress source;
    std::uint32_t adapter = 0;
    unsigned long routedIndex = 0;
    ReceptionJoin kind = ReceptionJoinNone;
    // The joins Spread added, one adapter each.
    std::vector<Membership> spread;
};
