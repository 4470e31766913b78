#include "AdapterList.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <iphlpapi.h>

#include "UdpSocketCalls.h"

#include <cstring>

#include <new>

namespace {

std::string Narrow(const wchar_t* text) {
    if (!text)
        return std::string();
    int size = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1)
        return std::string();
    std::string result(static_cast<size_t>(size - 1), '\0');
    WideCharToMultiByte(CP_ACP, 0, text, -1, &result[0], size, nullptr, nullptr);
    return result;
}

} // namespace

std::vector<AdapterAddress> ListAdapterAddresses(int family) {
    std::vector<AdapterAddress> list;
    try {
        const ULONG flags =
            GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER;
        ULONG size = 16 * 1024;
        std::vector<unsigned char> buffer;
        ULONG result = ERROR_BUFFER_OVERFLOW;
        // The list can grow between the calls: a few tries.
        for (int attempt = 0; attempt < 4 && result == ERROR_BUFFER_OVERFLOW; ++attempt) {
            buffer.resize(size);
            result =
                GetAdaptersAddresses(static_cast<ULONG>(family), flags, nullptr,
                                     reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()), &size);
        }
        if (result != NO_ERROR)
            return list;
        for (auto* adapter = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()); adapter;
             adapter = adapter->Next) {
            // An adapter that is down cannot take a join: the page would offer a dead end.
            if (adapter->OperStatus != IfOperStatusUp)
                continue;
            std::string name = Narrow(adapter->FriendlyName);
            for (auto* unicast = adapter->FirstUnicastAddress; unicast; unicast = unicast->Next) {
                const SOCKADDR* socketAddress = unicast->Address.lpSockaddr;
                if (!socketAddress ||
                    (socketAddress->sa_family != AF_INET && socketAddress->sa_family != AF_INET6))
                    continue;
                AdapterAddress entry;
                entry.ip = AddressOfSocketAddress(socketAddress, nullptr);
                char text[ipTextSize];
                FormatIp(entry.ip, text, sizeof text);
                entry.name = name;
                entry.address = text;
                entry.value = entry.ip.V4Value();
                // Wine leaves Ipv6IfIndex 0; its IfIndex is the one IN6_PKTINFO names.
                entry.index = entry.ip.IsV6() && adapter->Ipv6IfIndex != 0 ? adapter->Ipv6IfIndex
                                                                           : adapter->IfIndex;
                entry.loopback = adapter->IfType == IF_TYPE_SOFTWARE_LOOPBACK;
                list.push_back(entry);
            }
        }
    } catch (const std::bad_alloc&) {
        list.clear();
    }
    return list;
}

IpAddress AdapterAddressOfIndex(unsigned long index, int family) {
    IpAddress found;
    for (const AdapterAddress& adapter : ListAdapterAddresses(family)) {
        if (adapter.index != index)
            continue;
        if (found.family == IpFamily::None || (IsLinkScoped(found) && !IsLinkScoped(adapter.ip)))
            found = adapter.ip;
    }
    return found;
}

namespace {

// The entry choice names among every address of every adapter; false for none.
bool FindAdapter(const AddressOptions::InterfaceChoice& choice, AdapterAddress* found) {
    for (const AdapterAddress& adapter : ListAdapterAddresses(AF_UNSPEC)) {
        const bool named =
            (choice.kind == AddressOptions::InterfaceChoice::Address &&
             adapter.ip.SameHost(choice.address) &&
             (choice.address.zone == 0 || choice.address.zone == adapter.index)) ||
            (choice.kind == AddressOptions::InterfaceChoice::Index &&
             adapter.index == choice.index) ||
            (choice.kind == AddressOptions::InterfaceChoice::Name && adapter.name == choice.name);
        if (named) {
            *found = adapter;
            return true;
        }
    }
    return false;
}

} // namespace

bool ResolveInterface(const AddressOptions::InterfaceChoice& choice, bool v6, std::uint32_t* key,
                      IpAddress* local) {
    *key = 0;
    *local = IpAddress();
    if (choice.kind == AddressOptions::InterfaceChoice::Routed)
        return true;
    // An IPv4 address of an IPv4 reception is taken as it is, as it always was: the platform
    // itself refuses an address that is not the machine's.
    if (!v6 && choice.kind == AddressOptions::InterfaceChoice::Address && !choice.address.IsV6()) {
        *key = choice.address.V4Value();
        *local = choice.address;
        return true;
    }
    AdapterAddress adapter;
    if (!FindAdapter(choice, &adapter))
        return false;
    const bool sameFamily =
        choice.kind == AddressOptions::InterfaceChoice::Address && choice.address.IsV6() == v6;
    if (v6) {
        *key = static_cast<std::uint32_t>(adapter.index);
        if (sameFamily)
            *local = adapter.ip;
        return true;
    }
    // The adapter's IPv4 address (its index may differ between the families on Windows: the
    // name is the same).
    for (const AdapterAddress& other : ListAdapterAddresses(AF_INET)) {
        if (other.name == adapter.name) {
            *key = other.value;
            *local = other.ip;
            return true;
        }
    }
    return false;
}

std::uint32_t AdapterAddressOfIndex(unsigned long index) {
    for (const AdapterAddress& adapter : ListAdapterAddresses())
        if (adapter.index == index)
            return adapter.value;
    return 0;
}

unsigned long RoutedAdapterIndex(std::uint32_t destination) {
    DWORD index = 0;
    return GetBestInterface(htonl(destination), &index) == NO_ERROR ? index : 0;
}

unsigned long RoutedAdapterIndex(const IpAddress& destination) {
    if (!destination.IsV6())
        return RoutedAdapterIndex(destination.V4Value());
    sockaddr_in6 to = {};
    to.sin6_family = AF_INET6;
    std::memcpy(&to.sin6_addr, destination.bytes, sizeof destination.bytes);
    to.sin6_scope_id = destination.zone;
    DWORD index = 0;
    return GetBestInterfaceEx(reinterpret_cast<sockaddr*>(&to), &index) == NO_ERROR ? index : 0;
}
