#include "CasterOptions.h"

#include <cstdlib>
#include <cstring>

namespace {

bool ParseInt(const char* text, int& value) {
    char* end = nullptr;
    long v = strtol(text, &end, 10);
    if (!*text || *end || v < -2147483647L || v > 2147483647L)
        return false;
    value = static_cast<int>(v);
    return true;
}

bool ParseDouble(const char* text, double& value) {
    char* end = nullptr;
    value = strtod(text, &end);
    return *text && !*end;
}

} // namespace

const char* CasterUsage() {
    return "usage: caster.exe [--speed X] [--rate-ppm N] [--jitter MS] [--loop] [--ttl N]\n"
           "                  [--interface IP] [--packet-size N]\n"
           "                  [--quiet] FILE ADDRESS\n"
           "  ADDRESS is udp://host:port/ or host:port (a multicast group or one host)\n";
}

const char* CasterHelp() {
    return "usage: caster.exe [--speed X] [--loop] [--ttl N] [--interface IP] [--packet-size N]\n"
           "                  [--quiet] FILE ADDRESS\n"
           "Sends the MPEG audio FILE to ADDRESS as UDP datagrams, paced by its frames.\n"
           "  ADDRESS            udp://host:port/ or host:port, a multicast group or one host\n"
           "  --speed X          send X times as fast as real time (default 1)\n"
           "  --loop             start the file again at its end, until Ctrl+C\n"
           "  --ttl N            the multicast time to live, 0 to 255 (default 1: this network)\n"
           "  --interface IP     the local address to send from (default: the system's choice)\n"
           "  --packet-size N    bytes per datagram, 1 to 1024 (default 1024)\n"
           "  --quiet            print only the summary at the end\n"
           "  -h, --help         print this help and exit\n";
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
    if (!ParseInt(rest.c_str() + colon + 1, value) || value < 1 || value > 65535)
        return false;
    host = rest.substr(0, colon);
    port = value;
    return true;
}

bool ParseCasterOptions(int argc, char** argv, CasterOptions& options, std::string& error) {
    std::string positional[2];
    int count = 0;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        bool hasValue = i + 1 < argc;
        if (arg == "--help" || arg == "-h") {
            options.help = true;
            return true;
        }
        if (arg == "--loop") {
            options.loop = true;
        } else if (arg == "--quiet") {
            options.quiet = true;
        } else if (arg == "--speed" || arg == "--ttl" || arg == "--interface" ||
                   arg == "--packet-size" || arg == "--rate-ppm" || arg == "--jitter") {
            if (!hasValue) {
                error = arg + " needs a value";
                return false;
            }
            const char* value = argv[++i];
            if (arg == "--speed") {
                if (!ParseDouble(value, options.speed) || !(options.speed > 0)) {
                    error = "--speed must be a number above 0";
                    return false;
                }
            } else if (arg == "--ttl") {
                if (!ParseInt(value, options.ttl) || options.ttl < 0 || options.ttl > 255) {
                    error = "--ttl must be 0 to 255";
                    return false;
                }
            } else if (arg == "--rate-ppm") {
                if (!ParseInt(value, options.ratePpm) || options.ratePpm < -100000 ||
                    options.ratePpm > 100000) {
                    error = "--rate-ppm must be -100000 to 100000";
                    return false;
                }
            } else if (arg == "--jitter") {
                if (!ParseInt(value, options.jitterMs) || options.jitterMs < 0 ||
                    options.jitterMs > 5000) {
                    error = "--jitter must be 0 to 5000 ms";
                    return false;
                }
            } else if (arg == "--interface") {
                options.interfaceAddress = value;
            } else if (!ParseInt(value, options.packetSize) || options.packetSize < 1 ||
                       options.packetSize > MaxPacketSize) {
                error = std::string("--packet-size must be 1 to ") + std::to_string(MaxPacketSize) +
                        ", the size of the receiver's packets";
                return false;
            }
        } else if (arg.size() > 1 && arg[0] == '-' && arg[1] == '-') {
            error = "unknown option " + arg;
            return false;
        } else if (count < 2) {
            positional[count++] = arg;
        } else {
            error = "too many arguments";
            return false;
        }
    }
    if (count != 2) {
        error = "FILE and ADDRESS are needed";
        return false;
    }
    options.file = positional[0];
    if (!ParseDestination(positional[1], options.host, options.port)) {
        error = "ADDRESS must be udp://host:port/ or host:port, not " + positional[1];
        return false;
    }
    return true;
}
