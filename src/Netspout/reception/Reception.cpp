// A reception's socket, joins and life: open in named steps, close in the order that
// keeps the worker off a closed socket.
#include "Reception.h"

#include "AddressOptions.h"
#include "UdpSocketCalls.h"

#include <cstdio>
#include <utility>

namespace {

// A burst of a few hundred datagrams fits; a system that refuses that much gets 64 KiB.
constexpr int KernelReceiveBuffer = 1 << 20;
constexpr int FallbackReceiveBuffer = 65536;

} // namespace

Reception::Reception(const ReceptionConfig& config, StreamTarget& target)
    : config(config), target(target), watchdogSeconds(config.WatchdogSeconds()) {}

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
    HRESULT hr = Bind();
    if (SUCCEEDED(hr) && multicast) {
        hr = SocketResult(
            joins.Join(socket.Get(), config.ServerAddress(), config.Source(), config.Interface()));
    }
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
        receiver.Enable(socket.Get());
        hr = SocketResult(SignalDatagrams(socket.Get(), datagramEvent.Get()));
    }
    if (SUCCEEDED(hr)) {
        // The group is the address: anyone may send to it (the membership checks a source).
        // A unicast server is the only sender taken; 0.0.0.0 takes any.
        acceptedSender = multicast ? INADDR_ANY : htonl(config.ServerAddress());
        const bool joined = joins.Kind() != ReceptionJoinNone;
        plan.Start(GetTickCount(), joined, config.Interface() == 0, watchdogSeconds);
        hr = Start();
    }
    if (FAILED(hr))
        Close();
    return hr;
}

HRESULT Reception::Bind() {
    const bool multicast = config.IsGroup();
    if (int error = CreateUdpSocket(socket.Put()))
        return HRESULT_FROM_WIN32(error);
    const SOCKET s = socket.Get();
    HRESULT hr = S_OK;
    if (SetReceiveBufferSize(s, KernelReceiveBuffer))
        hr = SocketResult(SetReceiveBufferSize(s, FallbackReceiveBuffer));
    // A multicast port is shared with the other listeners of the machine; a unicast port is
    // ours alone, so no other program's socket can take its datagrams.
    if (SUCCEEDED(hr))
        hr = SocketResult(multicast ? AllowAddressReuse(s) : ClaimAddressExclusively(s));
    // A group is joined on the interface; a unicast reception with an interface takes only
    // the datagrams sent to that address.
    if (SUCCEEDED(hr))
        hr = SocketResult(multicast || config.Interface() == 0
                              ? BindAnyAddress(s, config.Port())
                              : BindLocalAddress(s, htonl(config.Interface()), config.Port()));
    return hr;
}

void Reception::Close() {
    // The stop event wakes the worker wherever it waits.
    RequestStop();
    WaitForExit();
    // The group is left while the socket is still open (nothing happens without a join).
    joins.Leave();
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

ReceptionStatus Reception::Status() const {
    ReceptionStatus status = {};
    const RejoinWatchdog& watchdog = plan.Watchdog();
    status.secondsSinceDatagram = watchdog.SecondsSinceDatagram(GetTickCount());
    status.rejoins = watchdog.Rejoins();
    status.join = joins.Kind();
    board.CopyTo(&status);
    if (const std::uint32_t adapter = plan.StreamInterface())
        AddressOptions::FormatDottedQuad(adapter, status.streamInterface);
    return status;
}

bool Reception::Refusal(char* text, int size) const {
    // The one sender the address takes: a unicast server, or the source of a group's join.
    const bool unicast = !config.IsGroup() && config.ServerAddress() != 0;
    const std::uint32_t only = unicast ? config.ServerAddress() : config.Source();
    char address[AddressOptions::dottedSize] = "";
    AddressOptions::FormatDottedQuad(only, address);
    char wanted[sizeof address + 16];
    std::snprintf(wanted, sizeof wanted, "the %s %s", unicast ? "server" : "source", address);
    return board.Refusal(streamDetected, only != 0 ? wanted : nullptr, text, size);
}
