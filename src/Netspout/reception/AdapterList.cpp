#include "AdapterList.h"

#include <AddressOptions.h>

#include <winsock2.h>
#include <ws2tcpip.h>
#include <iphlpapi.h>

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

std::vector<AdapterAddress> ListAdapterAddresses() {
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
                GetAdaptersAddresses(AF_INET, flags, nullptr,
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
                if (!socketAddress || socketAddress->sa_family != AF_INET)
                    continue;
                const auto* in = reinterpret_cast<const sockaddr_in*>(socketAddress);
                char text[AddressOptions::dottedSize];
                AddressOptions::FormatDottedQuad(ntohl(in->sin_addr.s_addr), text);
                AdapterAddress entry;
                entry.name = name;
                entry.address = text;
                entry.value = ntohl(in->sin_addr.s_addr);
                entry.index = adapter->IfIndex;
                entry.loopback = adapter->IfType == IF_TYPE_SOFTWARE_LOOPBACK;
                list.push_back(entry);
            }
        }
    } catch (const std::bad_alloc&) {
        list.clear();
    }
    return list;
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
