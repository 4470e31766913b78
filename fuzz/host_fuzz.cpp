// libFuzzer target for the address type's host texts: every input is read as a host in a heap
// block of exactly its size; an address it accepts is written in its canonical form, which
// must fit the sizes the header names and read back as the same address.
#include "IpAddress.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::unique_ptr<char[]> text(new char[size ? size : 1]);
    std::memcpy(text.get(), data, size);
    IpAddress address;
    HostFault fault = HostFault::None;
    if (!ParseHost(text.get(), size, &address, &fault)) {
        if (fault == HostFault::None || HostFaultText(fault)[0] == '\0')
            std::abort();
        return 0;
    }
    char canonical[ipTextSize];
    const std::size_t length = FormatIp(address, canonical, sizeof canonical);
    if (length == 0 || length + 1 >= sizeof canonical || std::strlen(canonical) != length)
        std::abort();
    IpAddress again;
    if (!ParseHost(canonical, length, &again, nullptr) || !(again == address))
        std::abort();
    char host[hostTextSize];
    const std::size_t hostLength = FormatHost(address, host, sizeof host);
    if (hostLength + 1 >= sizeof host || !ParseHost(host, hostLength, &again, nullptr) ||
        !(again == address))
        std::abort();
    char endpoint[endpointTextSize];
    if (FormatEndpoint(address, 65535, endpoint, sizeof endpoint) + 1 >= sizeof endpoint)
        std::abort();
    return 0;
}
