// A reception's joins of its group on the platform: the membership of its socket, the
// adapters a join as routed is spread over, and the kind of join the status shows.
//
// Threads: the owner joins before the worker runs and leaves after it has ended; in between
// the worker alone changes it (through JoinPlan); Kind() may be read from any thread.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include "IReceptionOptions.h"
#include "JoinPlan.h"
#include "Membership.h"

#include <atomic>
#include <cstdint>

// Sockets that join the stream's group beside the stream's own (the FEC ports): left and
// joined again with it, since the machine's membership stays while any socket holds it, and a
// re-join would otherwise never reach the network.
class JoinCompanion {
public:
    virtual void LeaveWithStream() = 0;
    virtual void JoinWithStream(bool sourceSpecific) = 0;

protected:
    ~JoinCompanion() = default;
};

class GroupJoins : public JoinPlatform {
public:
    // The first join of group on s, as Membership::Join: 0 or the socket error. adapter: the
    // adapter's key (an IPv4 address in host order, an IPv6 interface index; 0 as routed).
    int Join(SOCKET s, const IpAddress& group, const IpAddress& source, std::uint32_t adapter);
    // The worker's stop event, which ends a re-join's pause; set by the worker before it uses
    // the joins.
    void StopOn(HANDLE stopEvent) { stop = stopEvent; }
    ReceptionJoin Kind() const { return static_cast<ReceptionJoin>(kind.load()); }
    // True when a datagram from sender belongs to the reception.
    bool Accepts(const IpAddress& sender) const { return membership.Accepts(sender); }
    // The worker's: companion leaves and joins with the stream's socket from now on (null:
    // none).
    void SetCompanion(JoinCompanion* joined) { companion = joined; }

    // JoinPlatform
    void Leave() override;
    bool Pause(std::uint32_t ms) override;
    void Join(bool sourceSpecific) override;
    bool IsSourceSpecific() const override;
    bool Spread() override;
    void Keep(std::uint32_t adapter) override;
    void KeepRouted() override;
    std::uint32_t AdapterOfIndex(unsigned long index) override;

private:
    // The interface index the group is routed to now, for a join as routed; 0 otherwise.
    unsigned long RoutedIndex() const;

    Membership membership;
    SOCKET socket = INVALID_SOCKET;
    IpAddress group;
    IpAddress source;
    std::uint32_t adapter = 0;
    HANDLE stop = nullptr;
    JoinCompanion* companion = nullptr;
    std::atomic<int> kind{ReceptionJoinNone};
};
