// A reception's socket, joins and life: open in named steps, close in the order that
// keeps the worker off a closed socket.
#include "Reception.h"

#include "AdapterList.h"
#include "AddressOptions.h"
#include "FecMatrix.h"
#include "RtpReorderWindow.h"
#include "UdpSocketCalls.h"

#include <cstdio>
#include <utility>

namespace {

// A burst of a few hundred datagrams fits; a system that refuses that much gets 64 KiB.
constexpr int KernelReceiveBuffer = 1 << 20;
constexpr int FallbackReceiveBuffer = 65536;

unsigned HoldFor(int latencyMs) {
    return RtpReorderWindow::HoldForLatency(latencyMs > 0 ? latencyMs : DefaultLatencyMs);
}

bool IsUnspecified(const IpAddress& address) {
    IpAddress zero;
    zero.family = address.family;
    return address.SameHost(zero);
}

} // namespace

Reception::Reception(const ReceptionConfig& config, StreamTarget& target)
    : config(config), target(target), watchdogSeconds(config.WatchdogSeconds()),
      holdMs(HoldFor(config.LatencyMs())),
      latencyMs(config.LatencyMs() > 0 ? config.LatencyMs() : DefaultLatencyMs) {}

Reception::~Reception() {
    Close();
}

HRESULT Reception::Open() {
    if (opened)
        return E_UNEXPECTED;
    opened = true;
    // The address decides how the port is shared, so it is judged before anything is made.
    if (!config.HasServerAddress())
        return E_FAIL;
    const bool multicast = config.IsGroup();
    const IpAddress server = config.ServerHost();
    if (!ResolveInterface(config.ChosenInterface(), config.IsV6(), &adapterKey, &localAddress))
        return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
    // A link-local group's zone names the link when no interface is chosen.
    if (multicast && adapterKey == 0 && server.zone != 0)
        adapterKey = server.zone;
    HRESULT hr = Bind(socket, config.Port());
    if (SUCCEEDED(hr) && multicast)
        hr = SocketResult(joins.Join(socket.Get(), server, config.SourceHost(), adapterKey));
    if (SUCCEEDED(hr)) {
        // A failed creation answers WSA_INVALID_EVENT, which is null.
        *datagramEvent.Put() = WSACreateEvent();
        *wakeEvent.Put() = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        if (!datagramEvent || !wakeEvent)
            hr = HRESULT_FROM_WIN32(WSAGetLastError());
    }
    if (SUCCEEDED(hr)) {
        // Without it the reception still plays; it only cannot tell which adapter the
        // stream came on, so a spread join keeps every adapter.
        receiver.Enable(socket.Get(), config.IsV6() ? AF_INET6 : AF_INET);
        hr = SocketResult(SignalDatagrams(socket.Get(), datagramEvent.Get()));
    }
    if (SUCCEEDED(hr)) {
        // The group is the address: anyone may send to it (the membership checks a source).
        // A unicast server is the only sender taken; 0.0.0.0 (or ::) takes any.
        acceptedSender = multicast || IsUnspecified(server) ? IpAddress() : server;
        const bool joined = joins.Kind() != ReceptionJoinNone;
        plan.Start(GetTickCount(), joined, adapterKey == 0, watchdogSeconds);
        hr = Start();
    }
    if (FAILED(hr))
        Close();
    return hr;
}

HRESULT Reception::Bind(UniqueSocket& target, int port) const {
    const bool multicast = config.IsGroup();
    const bool v6 = config.IsV6();
    if (int error = CreateUdpSocket(target.Put(), v6 ? AF_INET6 : AF_INET))
        return HRESULT_FROM_WIN32(error);
    const SOCKET s = target.Get();
    HRESULT hr = v6 ? SocketResult(TakeIpv6Only(s)) : S_OK;
    if (SUCCEEDED(hr) && SetReceiveBufferSize(s, KernelReceiveBuffer))
        hr = SocketResult(SetReceiveBufferSize(s, FallbackReceiveBuffer));
    // A multicast port is shared with the other listeners of the machine; a unicast port is
    // ours alone, so no other program's socket can take its datagrams.
    if (SUCCEEDED(hr))
        hr = SocketResult(multicast ? AllowAddressReuse(s) : ClaimAddressExclusively(s));
    // A group is joined on the interface; a unicast reception with an interface takes only
    // the datagrams sent to that address.
    const IpAddress local = multicast ? IpAddress() : localAddress;
    if (SUCCEEDED(hr) && v6)
        hr = SocketResult(BindIpv6Address(s, local, port));
    else if (SUCCEEDED(hr))
        hr = SocketResult(local.family == IpFamily::None
                              ? BindAnyAddress(s, port)
                              : BindLocalAddress(s, htonl(local.V4Value()), port));
    return hr;
}

void Reception::Close() {
    // The stop event wakes the worker wherever it waits.
    RequestStop();
    WaitForExit();
    // The group is left while the socket is still open (nothing happens without a join).
    joins.SetCompanion(nullptr);
    joins.Leave();
    fecPorts.Close();
    socket.Reset();
    datagramEvent.Reset();
}

void Reception::Nudge() {
    // The event lives as long as the reception; the owner keeps the reception alive while
    // another thread calls in.
    if (wakeEvent)
        SetEvent(wakeEvent.Get());
}

void Reception::SetWatching(bool on) {
    watching = on;
    Nudge();
}

void Reception::SetWatchdogSeconds(int seconds) {
    watchdogSeconds = seconds;
    Nudge();
}

void Reception::SetLatencyMs(int ms) {
    holdMs = HoldFor(ms);
    latencyMs = ms > 0 ? ms : DefaultLatencyMs;
    Nudge();
}

ReceptionStatus Reception::Status() const {
    ReceptionStatus status = {};
    const RejoinWatchdog& watchdog = plan.Watchdog();
    status.secondsSinceDatagram = watchdog.SecondsSinceDatagram(GetTickCount());
    status.rejoins = watchdog.Rejoins();
    status.join = joins.Kind();
    board.CopyTo(&status);
    if (const std::uint32_t adapter = plan.StreamInterface()) {
        if (config.IsV6())
            FormatIp(AdapterAddressOfIndex(adapter, AF_INET6), status.streamInterface,
                     sizeof status.streamInterface);
        else
            AddressOptions::FormatDottedQuad(adapter, status.streamInterface);
    }
    return status;
}

bool Reception::Refusal(char* text, int size) const {
    // The one sender the address takes: a unicast server (not 0.0.0.0, which takes any), or
    // the source of a group's join.
    const IpAddress server = config.ServerHost();
    const bool unicast = !config.IsGroup() && IsUnicastHost(server);
    const IpAddress only = unicast ? server : config.SourceHost();
    if (only.family == IpFamily::None)
        return board.Refusal(streamDetected, nullptr, text, size);
    char address[hostTextSize] = "";
    FormatIp(only, address, sizeof address);
    char wanted[sizeof address + 16];
    std::snprintf(wanted, sizeof wanted, "the %s %s", unicast ? "server" : "source", address);
    return board.Refusal(streamDetected, wanted, text, size);
}
