// libFuzzer target for the address options: every input becomes a server text and an address
// in heap blocks of exactly their size, so AddressSanitizer catches any read past them, and
// what the parser accepts must hold the promises of its header.
#include "AddressOptions.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>

namespace {

void Check(bool condition) {
    if (!condition)
        std::abort();
}

// A dotted quad the parser gave must read back as the same value.
void CheckRoundTrip(std::uint32_t value) {
    char text[AddressOptions::dottedSize];
    AddressOptions::FormatDottedQuad(value, text);
    std::uint32_t back = ~value;
    Check(AddressOptions::ParseDottedQuad(text, std::strlen(text), &back) && back == value);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::unique_ptr<char[]> text(new char[size + 1]);
    std::memcpy(text.get(), data, size);
    text[size] = '\0';

    AddressOptions::ServerParts server;
    if (AddressOptions::ParseServerText(text.get(), &server)) {
        Check(std::strlen(server.server) < AddressOptions::serverSize);
        // The address given is the server part's own value, and none without an address.
        IpAddress host;
        Check(ParseHost(server.server, std::strlen(server.server), &host, nullptr) ==
              server.numeric);
        Check(server.numeric ? host == server.host : server.host.family == IpFamily::None);
        Check(server.address == server.host.V4Value());
        if (server.numeric && !server.host.IsV6())
            CheckRoundTrip(server.address);
        if (server.hasSource) {
            Check(server.numeric && IsMulticast(server.host));
            Check(IsUnicastHost(server.sourceHost));
            Check(server.sourceHost.family == server.host.family);
            Check(server.source == server.sourceHost.V4Value());
            if (!server.host.IsV6())
                CheckRoundTrip(server.source);
        } else {
            Check(std::strchr(text.get(), '@') == nullptr);
            Check(std::strcmp(server.server, text.get()) == 0);
        }
    }

    // The input as a whole address, and after the scheme and a group.
    const char prefix[] = "udp://234.1.1.2:10201/";
    std::size_t prefixLength = sizeof prefix - 1;
    std::unique_ptr<char[]> address(new char[prefixLength + size + 1]);
    std::memcpy(address.get(), prefix, prefixLength);
    std::memcpy(address.get() + prefixLength, data, size);
    address[prefixLength + size] = '\0';
    for (const char* candidate : {text.get(), address.get()}) {
        AddressOptions::QueryParts query;
        AddressOptions::QueryFault fault;
        const bool parsed = AddressOptions::ParseQuery(candidate, &query, &fault);
        if (parsed && query.hasInterface) {
            const AddressOptions::InterfaceChoice& chosen = query.chosen;
            Check(query.interfaceAddress == chosen.address.V4Value());
            if (chosen.kind == AddressOptions::InterfaceChoice::Address)
                Check(IsUnicastHost(chosen.address));
            CheckRoundTrip(query.interfaceAddress);
            // The choice written reads back as the same one.
            char written[AddressOptions::interfaceTextSize];
            AddressOptions::FormatInterfaceChoice(chosen, written);
            AddressOptions::InterfaceChoice back;
            Check(AddressOptions::ParseInterfaceText(written, std::strlen(written), &back));
            Check(back.kind == chosen.kind && back.address == chosen.address &&
                  back.index == chosen.index && std::strcmp(back.name, chosen.name) == 0);
        }
        // A named format is in its ranges and reads back from its own text as itself.
        if (parsed && query.hasFormat) {
            const PcmFormat& format = query.format;
            Check(format.sampleRate >= MinPcmRate && format.sampleRate <= MaxPcmRate);
            Check(format.channels >= 1 && format.channels <= MaxPcmChannels);
            char written[PcmFormatTextSize];
            FormatPcmFormat(format, written);
            PcmFormat back;
            Check(ParsePcmFormat(written, std::strlen(written), &back) && back == format);
        }
        // Chosen channels are in range, and two are two different ones.
        if (parsed && query.hasChannels) {
            const PcmChannelChoice& chosen = query.channels;
            Check(chosen.first >= 1 && chosen.first <= MaxPcmChannels);
            Check(chosen.second == 0 || (chosen.second >= 1 && chosen.second <= MaxPcmChannels &&
                                         chosen.second != chosen.first));
        }
        // A fault's sentence stays inside a refusal's buffer, and names a pair of the address.
        if (!parsed && fault.kind != AddressOptions::QueryFault::None) {
            Check(!fault.pair ||
                  (fault.pair >= candidate &&
                   fault.pair + fault.pairLength <= candidate + std::strlen(candidate)));
            std::unique_ptr<char[]> sentence(new char[160]);
            AddressOptions::DescribeQueryFault(fault, sentence.get(), 160);
            Check(std::strlen(sentence.get()) < 160);
        }
    }
    return 0;
}
