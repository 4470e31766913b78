// libFuzzer target for the address rules: every input becomes an address in a heap block of
// exactly its size, and every output buffer is exactly as large as the rules promise, so
// AddressSanitizer catches any read or write past either.
#include "AddressRules.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::unique_ptr<char[]> address(new char[size + 1]);
    std::memcpy(address.get(), data, size);
    address[size] = '\0';

    std::unique_ptr<char[]> server(new char[AddressRules::serverSize]);
    if (AddressRules::ParseServer(address.get(), server.get())) {
        std::size_t length = std::strlen(server.get());
        if (length == 0 || length >= AddressRules::serverSize)
            std::abort();
    }
    AddressRules::ParsePort(address.get());
    AddressRules::IsUdpAddress(address.get());

    std::unique_ptr<char[]> current(new char[AddressRules::currentAddressSize]);
    current[0] = '\0';
    if (AddressRules::SetCurrentAddress(current.get(), address.get())) {
        std::size_t length = std::strlen(current.get());
        if (length == 0 || current[length - 1] != '/')
            std::abort();
    }

    // The title from the file text and from the current address, into the host's buffer.
    std::unique_ptr<char[]> title(new char[AddressRules::titleSize]);
    AddressRules::ComposeTitle(title.get(), AddressRules::titleSize, address.get(), current.get());
    AddressRules::ComposeTitle(title.get(), AddressRules::titleSize, nullptr, current.get());
    if (std::strlen(title.get()) >= AddressRules::titleSize)
        std::abort();
    return 0;
}
