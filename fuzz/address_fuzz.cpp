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
    const int port = AddressRules::ParsePort(address.get());
    if (port < 0 || port > 65535)
        std::abort();
    std::unique_ptr<char[]> portText(new char[24]);
    AddressRules::CopyPortText(address.get(), portText.get(), 24);
    if (std::strlen(portText.get()) > 16)
        std::abort();
    AddressRules::IsUdpAddress(address.get());

    std::unique_ptr<char[]> current(new char[AddressRules::currentAddressSize]);
    current[0] = '\0';
    if (AddressRules::SetCurrentAddress(current.get(), address.get())) {
        // The address as written, and at most the '/' that closes server and port.
        const std::size_t given = std::strlen(address.get());
        const std::size_t length = std::strlen(current.get());
        if (length < given || std::memcmp(current.get(), address.get(), given) != 0 ||
            length > given + 1 || (length == given + 1 && current[given] != '/'))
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
