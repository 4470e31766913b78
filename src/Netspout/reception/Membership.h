// One socket's membership in a multicast group: any-source or source-specific, on a chosen
// local interface or the one the platform routes the group to. When the platform refuses the
// source-specific join, the membership is any-source and Accepts checks each datagram's
// source instead. Addresses are IPv4 in host byte order (AddressOptions' values); every step
// answers 0 or the platform's socket error number.
#pragma once

#include <winsock2.h>

#include "IReceptionOptions.h"

#include <cstdint>
#include <vector>

class Membership {
public:
    // source 0: every sender; interfaceAddress 0: as routed, to the adapter of interface index
    // routedIndex (0: unknown), by which the join is dropped. sourceSpecific false: the join is
    // any-source with the source checked even when a source is given (the platform's
    // source-specific join is not even tried).
    int Join(SOCKET s, std::uint32_t group, std::uint32_t source, std::uint32_t interfaceAddress,
             bool sourceSpecific = true, unsigned long routedIndex = 0);
    // Drops what Join and Spread made (nothing when they made nothing), each membership in the
    // forms DropInterfaces gives until one is taken.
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
    // True when a datagram from sender (host order) belongs to the reception.
    bool Accepts(std::uint32_t sender) const { return source == 0 || sender == source; }

private:
    // One drop with imr_interface interfaceValue (host order): 0 or the socket error.
    int DropSourceSpecific(std::uint32_t interfaceValue);
    int DropAnySource(std::uint32_t interfaceValue);

    SOCKET sock = INVALID_SOCKET;
    std::uint32_t group = 0;
    std::uint32_t source = 0;
    std::uint32_t interfaceAddress = 0;
    unsigned long routedIndex = 0;
    ReceptionJoin kind = ReceptionJoinNone;
    // The joins Spread added, one adapter each.
    std::vector<Membership> spread;
};
