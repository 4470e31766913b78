#include "CasterOptions.h"

#include "OptionTable.h"

namespace {

// A value option whose text parse fills it; refused values get error.
ToolOption Valued(const char* name, const char* value, const char* help,
                  std::function<bool(const std::string&)> parse, std::string error) {
    return {name,
            value,
            help,
            [parse, error](const std::string& text, std::string& message) {
                if (parse(text))
                    return true;
                message = error;
                return false;
            },
            {}};
}

ToolOption Flag(const char* name, const char* help, bool& flag) {
    return {name, "", help, [&flag](const std::string&, std::string&) { return flag = true; }, {}};
}

// The table fills options; the usage and the help are read from a table on defaults.
OptionTable CasterTable(CasterOptions& o) {
    const std::string packetError = "--packet-size must be 1 to " + std::to_string(MaxPacketSize) +
                                    ", the size of the receiver's packets";
    return OptionTable(
        "caster.exe", "Sends the MPEG audio FILE to ADDRESS as UDP datagrams, paced by its frames.",
        {{"FILE", "the MPEG audio file to send"},
         {"ADDRESS", "udp://host:port/ or host:port (IPv6 in brackets, udp://[ff15::1]:5004/), "
                     "a multicast group or one host"}},
        {Valued(
             "--speed", "X", "send X times as fast as real time (default 1)",
             [&o](const std::string& t) { return ParseNumber(t, o.speed) && o.speed > 0; },
             "--speed must be a number above 0"),
         Valued(
             "--rate-ppm", "N", "the sender's clock N parts per million fast (negative: slow)",
             [&o](const std::string& t) { return ParseWhole(t, -100000, 100000, o.ratePpm); },
             "--rate-ppm must be -100000 to 100000"),
         Valued(
             "--jitter", "MS", "each datagram late by a random 0 to MS ms, in order",
             [&o](const std::string& t) { return ParseWhole(t, 0, 5000, o.jitterMs); },
             "--jitter must be 0 to 5000 ms"),
         Flag("--loop", "start the file again at its end, until Ctrl+C", o.loop),
         Valued(
             "--ttl", "N", "the multicast time to live, 0 to 255 (default 1: this network)",
             [&o](const std::string& t) { return ParseWhole(t, 0, 255, o.ttl); },
             "--ttl must be 0 to 255"),
         Valued(
             "--interface", "IP",
             "the local address to send from, for IPv6 also an interface index (default: the "
             "system's choice)",
             [&o](const std::string& t) { return o.interfaceAddress = t, true; }, ""),
         Valued(
             "--packet-size", "N", "bytes per datagram, 1 to 1024 (default 1024)",
             [&o](const std::string& t) { return ParseWhole(t, 1, MaxPacketSize, o.packetSize); },
             packetError),
         Flag("--quiet", "print only the summary at the end", o.quiet)});
}

} // namespace

std::string CasterUsage() {
    CasterOptions defaults;
    return CasterTable(defaults).Usage();
}

std::string CasterHelp() {
    CasterOptions defaults;
    return CasterTable(defaults).Help();
}

bool ParseDestination(const std::string& text, std::string& host, int& port) {
    std::string rest = text;
    if (rest.compare(0, 6, "udp://") == 0)
        rest = rest.substr(6);
    if (!rest.empty() && rest.back() == '/')
        rest.pop_back();
    size_t colon = rest.rfind(':');
    if (colon == std::string::npos || colon == 0)
        return false;
    int value = 0;
    if (!ParseWhole(rest.substr(colon + 1), 1, 65535, value))
        return false;
    host = rest.substr(0, colon);
    port = value;
    return true;
}

bool ParseCasterOptions(int argc, char** argv, CasterOptions& options, std::string& error) {
    std::vector<std::string> given;
    if (!CasterTable(options).Parse(argc, argv, given, options.help, error))
        return false;
    if (options.help)
        return true;
    if (given.size() != 2) {
        error = "FILE and ADDRESS are needed";
        return false;
    }
    options.file = given[0];
    if (!ParseDestination(given[1], options.host, options.port)) {
        error = "ADDRESS must be udp://host:port/ or host:port, not " + given[1];
        return false;
    }
    return true;
}
