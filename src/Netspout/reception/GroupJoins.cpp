// The group's joins on the socket and over the machine's adapters.
#include "GroupJoins.h"

#include "AdapterList.h"

#include <vector>

int GroupJoins::Join(SOCKET s, std::uint32_t groupAddress, std::uint32_t sourceAddress,
                     std::uint32_t interfaceAddr) {
    socket = s;
    group = groupAddress;
    source = sourceAddress;
    interfaceAddress = interfaceAddr;
    const int error = membership.Join(socket, group, source, interfaceAddress, true, RoutedIndex());
    kind = membership.Kind();
    return error;
}

void GroupJoins::Leave() {
    // Nothing happens without a join.
    membership.Leave();
    kind = ReceptionJoinNone;
}

bool GroupJoins::Pause(std::uint32_t ms) {
    return WaitForSingleObject(stop, ms) == WAIT_TIMEOUT;
}

void GroupJoins::Join(bool sourceSpecific) {
    membership.Join(socket, group, source, interfaceAddress, sourceSpecific, RoutedIndex());
    kind = membership.Kind();
}

bool GroupJoins::IsSourceSpecific() const {
    return membership.Kind() == ReceptionJoinSourceSpecific;
}

bool GroupJoins::Spread() {
    // The routed join's own adapter is left out where the platform names it; where it does
    // not, the platform refuses the second join on it.
    const unsigned long routedIndex = RoutedAdapterIndex(group);
    std::vector<std::uint32_t> adapters;
    try {
        for (const AdapterAddress& adapter : ListAdapterAddresses())
            if (!adapter.loopback && (routedIndex == 0 || adapter.index != routedIndex))
                adapters.push_back(adapter.value);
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
    return interfaceAddress == 0 ? RoutedAdapterIndex(group) : 0;
}

std::uint32_t GroupJoins::AdapterOfIndex(unsigned long index) {
    return AdapterAddressOfIndex(index);
}
