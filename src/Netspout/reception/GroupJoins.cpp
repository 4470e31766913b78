// The group's joins on the socket and over the machine's adapters.
#include "GroupJoins.h"

#include "AdapterList.h"

#include <algorithm>
#include <vector>

int GroupJoins::Join(SOCKET s, const IpAddress& groupAddress, const IpAddress& sourceAddress,
                     std::uint32_t adapterKey) {
    socket = s;
    group = groupAddress;
    source = sourceAddress;
    adapter = adapterKey;
    const int error = membership.Join(socket, group, source, adapter, true, RoutedIndex());
    kind = membership.Kind();
    return error;
}

void GroupJoins::Leave() {
    // Nothing happens without a join.
    membership.Leave();
    kind = ReceptionJoinNone;
    if (companion)
        companion->LeaveWithStream();
}

bool GroupJoins::Pause(std::uint32_t ms) {
    return WaitForSingleObject(stop, ms) == WAIT_TIMEOUT;
}

void GroupJoins::Join(bool sourceSpecific) {
    membership.Join(socket, group, source, adapter, sourceSpecific, RoutedIndex());
    kind = membership.Kind();
    if (companion)
        companion->JoinWithStream(sourceSpecific);
}

bool GroupJoins::IsSourceSpecific() const {
    return membership.Kind() == ReceptionJoinSourceSpecific;
}

bool GroupJoins::Spread() {
    // The routed join's own adapter is left out where the platform names it; where it does
    // not, the platform refuses the second join on it.
    const unsigned long routedIndex = RoutedAdapterIndex(group);
    // An IPv6 join names its adapter by index: one join per adapter, whatever its addresses.
    const bool v6 = group.IsV6();
    std::vector<std::uint32_t> adapters;
    try {
        for (const AdapterAddress& entry : ListAdapterAddresses(v6 ? AF_INET6 : AF_INET)) {
            const std::uint32_t key = v6 ? static_cast<std::uint32_t>(entry.index) : entry.value;
            if (!entry.loopback && (routedIndex == 0 || entry.index != routedIndex) &&
                std::find(adapters.begin(), adapters.end(), key) == adapters.end())
                adapters.push_back(key);
        }
    } catch (...) {
        return false;
    }
    membership.Spread(adapters);
    return membership.IsSpread();
}

void GroupJoins::Keep(std::uint32_t adapter) {
    membership.Keep(adapter);
    kind = membership.Kind();
}

void GroupJoins::KeepRouted() {
    membership.KeepRouted();
}

unsigned long GroupJoins::RoutedIndex() const {
    // Looked up at each join as routed: the route then is the one the join took.
    return adapter == 0 && !group.IsV6() ? RoutedAdapterIndex(group) : 0;
}

std::uint32_t GroupJoins::AdapterOfIndex(unsigned long index) {
    // An IPv6 join's key is the index itself.
    return group.IsV6() ? static_cast<std::uint32_t>(index) : AdapterAddressOfIndex(index);
}
