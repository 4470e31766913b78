// The "Network" page. It reaches the filter only through IReceptionOptions, so it shows on
// any object and edits only one that has the interface.
#include "NetworkPropertyPage.h"
#include "NetworkPageResource.h"
#include "ReceptionCountsText.h"
#include "Utf8Text.h"

#include <cstdio>
#include <cstring>
#include <new>

namespace {

// The watchdog's seconds and a program number both fit.
constexpr int maxDigits = 5;

// Digits only, at most a few of them: anything else is no number of seconds, nor a program.
bool ParseNumber(const char* text, int* number) {
    size_t length = std::strlen(text);
    if (length == 0 || length > maxDigits)
        return false;
    int value = 0;
    for (size_t i = 0; i < length; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        value = value * 10 + (text[i] - '0');
    }
    *number = value;
    return true;
}

// The channels field: empty (the default), "N" or "N,M"; the filter judges their range.
bool ReadChannels(HWND page, int* first, int* second) {
    char text[2 * maxDigits + 3] = {};
    GetDlgItemTextA(page, IDC_NET_CHANNELS, text, sizeof text);
    *first = *second = 0;
    if (text[0] == '\0')
        return true;
    char* comma = std::strchr(text, ',');
    if (comma)
        *comma = '\0';
    return ParseNumber(text, first) && (!comma || ParseNumber(comma + 1, second));
}

const char* JoinText(ReceptionJoin join) {
    switch (join) {
    case ReceptionJoinAnySource:
        return "any source";
    case ReceptionJoinSourceSpecific:
        return "source-specific";
    case ReceptionJoinSourceChecked:
        return "any source, sender checked (source-specific join refused)";
    default:
        return "none";
    }
}

// What the stream is, as it decodes: "AAC-LC, 44.1 kHz, stereo".
std::string CodecText(const ReceptionStatus& status) {
    char rate[16];
    const int tenths = (status.codecRate % 1000) / 100;
    if (tenths)
        std::snprintf(rate, sizeof rate, "%d.%d", status.codecRate / 1000, tenths);
    else
        std::snprintf(rate, sizeof rate, "%d", status.codecRate / 1000);
    char channels[16];
    std::snprintf(channels, sizeof channels, "%d channels", status.codecChannels);
    char text[64];
    std::snprintf(text, sizeof text, "%s, %s kHz, %s", status.codec, rate,
                  status.codecChannels == 1   ? "mono"
                  : status.codecChannels == 2 ? "stereo"
                                              : channels);
    return text;
}

} // namespace

CUnknown* WINAPI NetworkPropertyPage::CreateInstance(LPUNKNOWN outer, HRESULT* phr) {
    NetworkPropertyPage* page = new (std::nothrow) NetworkPropertyPage(outer);
    if (phr)
        *phr = page ? S_OK : E_OUTOFMEMORY;
    return page;
}

NetworkPropertyPage::NetworkPropertyPage(LPUNKNOWN outer)
    : CBasePropertyPage(TEXT("Network property page"), outer, IDD_NETWORK_PAGE, IDS_NETWORK_TITLE) {
}

HRESULT NetworkPropertyPage::OnConnect(IUnknown* object) {
    options.Reset();
    if (object)
        options.QueryFrom(object, IID_IReceptionOptions);
    sessions.Connect(object);
    return S_OK;
}

HRESULT NetworkPropertyPage::OnDisconnect() {
    options.Reset();
    sessions.Disconnect();
    return S_OK;
}

HRESULT NetworkPropertyPage::OnActivate() {
    FillOptions();
    ShowStatus();
    sessions.Fill(GetDlgItem(hwnd, IDC_NET_SESSIONS));
    return S_OK;
}

void NetworkPropertyPage::FillOptions() {
    ReceptionOptions current = {};
    if (options && SUCCEEDED(options->GetReceptionOptions(&current))) {
        current.interfaceAddress[ReceptionAddressSize - 1] = '\0';
        current.source[ReceptionAddressSize - 1] = '\0';
    } else {
        current = ReceptionOptions{};
        current.watchdogSeconds = DefaultWatchdogSeconds;
    }
    filling = true;
    FillInterfaces(current.interfaceAddress);
    SetDlgItemTextA(hwnd, IDC_NET_SOURCE, current.source);
    SetDlgItemInt(hwnd, IDC_NET_WATCHDOG, static_cast<UINT>(current.watchdogSeconds), FALSE);
    SetDlgItemInt(hwnd, IDC_NET_LATENCY, static_cast<UINT>(current.latencyMs), FALSE);
    SetDlgItemInt(hwnd, IDC_NET_PROGRAM, static_cast<UINT>(current.program), FALSE);
    char format[ReceptionFormatSize] = "";
    if (!options || FAILED(options->GetPcmFormat(format, sizeof format)))
        format[0] = '\0';
    format[ReceptionFormatSize - 1] = '\0';
    SetDlgItemTextA(hwnd, IDC_NET_FORMAT, format);
    int first = 0, second = 0;
    if (!options || FAILED(options->GetPcmChannels(&first, &second)))
        first = second = 0;
    char channels[2 * maxDigits + 2] = "";
    if (first > 0 && second > 0)
        std::snprintf(channels, sizeof channels, "%d,%d", first, second);
    else if (first > 0)
        std::snprintf(channels, sizeof channels, "%d", first);
    SetDlgItemTextA(hwnd, IDC_NET_CHANNELS, channels);
    filling = false;
}

void NetworkPropertyPage::FillInterfaces(const char* current) {
    HWND list = GetDlgItem(hwnd, IDC_NET_INTERFACE);
    SendMessageA(list, CB_RESETCONTENT, 0, 0);
    choices.clear();
    choices.push_back("");
    SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(RoutedChoice));
    int selected = 0;
    // An interface chosen by its index or its name, which no address entry shows.
    std::string namedAdapter;
    // Both families: an IPv6 group is joined on an adapter named by one of its IPv6 addresses.
    for (const AdapterAddress& adapter : ListAdapterAddresses(AF_UNSPEC)) {
        std::string text = adapter.name + " (" + adapter.address + ")";
        SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
        if (adapter.address == current && selected == 0)
            selected = static_cast<int>(choices.size());
        if (adapter.name == current || std::to_string(adapter.index) == current)
            namedAdapter = adapter.name;
        choices.push_back(adapter.address);
    }
    // An interface the filter has but the machine no longer shows stays as it is, and so does
    // one chosen by index or name, told with the adapter it names.
    if (current[0] != '\0' && selected == 0) {
        std::string text = std::string(current) +
                           (namedAdapter.empty() ? " (not present)" : " (" + namedAdapter + ")");
        SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
        selected = static_cast<int>(choices.size());
        choices.push_back(current);
    }
    SendMessageA(list, CB_SETCURSEL, static_cast<WPARAM>(selected), 0);
}

void NetworkPropertyPage::ShowStatus() {
    if (!hwnd)
        return;
    ReceptionStatus status = {-1, 0, ReceptionJoinNone};
    if (!options || FAILED(options->GetReceptionStatus(&status)))
        status = ReceptionStatus{-1, 0, ReceptionJoinNone};
    status.streamInterface[ReceptionAddressSize - 1] = '\0';
    char text[64];
    if (status.secondsSinceDatagram < 0)
        lstrcpyA(text, "none yet");
    else
        wsprintfA(text, "%d s ago", status.secondsSinceDatagram);
    SetDlgItemTextA(hwnd, IDC_NET_LAST, text);
    SetDlgItemInt(hwnd, IDC_NET_REJOINS, static_cast<UINT>(status.rejoins), FALSE);
    // The player's drift correction, where the player tells the filter of it.
    char queueText[96];
    std::snprintf(queueText, sizeof queueText,
                  "%d of %d ms, %d kbit/s, %d dropped, %d refills, drift %+d ppm",
                  status.queueLevelMs, status.markMs, (status.averageBitRate + 500) / 1000,
                  status.drops, status.refills, status.correctionPpm);
    SetDlgItemTextA(hwnd, IDC_NET_QUEUE, queueText);
    // Which adapter the stream came on: with "as routed" the reception may have found it on
    // another adapter than the platform's route.
    std::string join = JoinText(status.join);
    if (status.streamInterface[0] != '\0')
        join += std::string(", stream on ") + status.streamInterface;
    SetDlgItemTextA(hwnd, IDC_NET_JOIN, join.c_str());
    // The one sender played, and the datagrams of others that were not.
    status.sender[ReceptionSenderSize - 1] = '\0';
    status.foreignSender[ReceptionSenderSize - 1] = '\0';
    status.service[ReceptionServiceSize - 1] = '\0';
    status.stream[ReceptionStreamSize - 1] = '\0';
    std::string sender = status.sender[0] ? status.sender : "none yet";
    status.codec[ReceptionCodecSize - 1] = '\0';
    if (status.codec[0] != '\0')
        sender += ", " + CodecText(status);
    // A PCM stream's format, as it comes and the channels that play.
    if (status.stream[0] != '\0')
        sender += std::string(", ") + status.stream;
    // A transport stream's service, by its name (UTF-8: shown as wide text).
    if (status.service[0] != '\0')
        sender += std::string(", \"") + status.service + "\"";
    SetDlgItemTextW(hwnd, IDC_NET_SENDER, Utf8ToWide(sender.c_str()).c_str());
    char others[64] = "none";
    if (status.foreignDatagrams > 0)
        wsprintfA(others, "%d datagrams, the last from %s", status.foreignDatagrams,
                  status.foreignSender);
    SetDlgItemTextA(hwnd, IDC_NET_FOREIGN, others);
    ReceptionCounts counts = {0, 0, 0, 0, 0, -1};
    if (!options || FAILED(options->GetReceptionCounts(&counts)))
        counts = ReceptionCounts{0, 0, 0, 0, 0, -1};
    char countsText[128];
    FormatReceptionCounts(counts, countsText, sizeof countsText);
    SetDlgItemTextA(hwnd, IDC_NET_ARRIVALS, countsText);
}

void NetworkPropertyPage::MarkDirty() {
    if (filling)
        return;
    dirty = TRUE;
    if (pageSite)
        pageSite->OnStatusChange(PROPPAGESTATUS_DIRTY);
}

INT_PTR NetworkPropertyPage::OnReceiveMessage(HWND window, UINT message, WPARAM wParam,
                                              LPARAM lParam) {
    if (message == WM_COMMAND) {
        const int control = LOWORD(wParam);
        const int code = HIWORD(wParam);
        if (control == IDC_NET_REFRESH && code == BN_CLICKED) {
            ShowStatus(); // reads the status again: nothing to apply
            sessions.Fill(GetDlgItem(hwnd, IDC_NET_SESSIONS));
        } else if (control == IDC_NET_SESSIONS && code == LBN_DBLCLK) {
            // The session becomes the filter's stream, as a Load of its name makes it.
            const LRESULT chosen = SendDlgItemMessageW(hwnd, IDC_NET_SESSIONS, LB_GETCURSEL, 0, 0);
            if (SUCCEEDED(sessions.Open(static_cast<int>(chosen)))) {
                FillOptions();
                ShowStatus();
            }
        } else if ((control == IDC_NET_SOURCE || control == IDC_NET_WATCHDOG ||
                    control == IDC_NET_LATENCY || control == IDC_NET_PROGRAM ||
                    control == IDC_NET_FORMAT || control == IDC_NET_CHANNELS) &&
                   code == EN_CHANGE)
            MarkDirty();
        else if (control == IDC_NET_INTERFACE && code == CBN_SELCHANGE)
            MarkDirty();
    }
    return CBasePropertyPage::OnReceiveMessage(window, message, wParam, lParam);
}

HRESULT NetworkPropertyPage::OnApplyChanges() {
    if (!options || !hwnd)
        return S_OK;
    ReceptionOptions chosen = {};
    LRESULT selected = SendDlgItemMessageA(hwnd, IDC_NET_INTERFACE, CB_GETCURSEL, 0, 0);
    if (selected >= 0 && static_cast<size_t>(selected) < choices.size())
        lstrcpynA(chosen.interfaceAddress, choices[static_cast<size_t>(selected)].c_str(),
                  ReceptionAddressSize);
    // One character more than fits: a longer text is refused, not cut to an address.
    char text[ReceptionAddressSize + 1] = {};
    GetDlgItemTextA(hwnd, IDC_NET_SOURCE, text, sizeof text);
    if (std::strlen(text) >= ReceptionAddressSize)
        return E_INVALIDARG;
    lstrcpynA(chosen.source, text, ReceptionAddressSize);
    char seconds[maxDigits + 2] = {};
    GetDlgItemTextA(hwnd, IDC_NET_WATCHDOG, seconds, sizeof seconds);
    if (!ParseNumber(seconds, &chosen.watchdogSeconds))
        return E_INVALIDARG;
    // Above MaxProgramNumber the filter refuses it.
    char program[maxDigits + 2] = {};
    GetDlgItemTextA(hwnd, IDC_NET_PROGRAM, program, sizeof program);
    if (!ParseNumber(program, &chosen.program))
        return E_INVALIDARG;
    // Empty is the default; the filter refuses a latency out of its range.
    char latency[maxDigits + 2] = {};
    GetDlgItemTextA(hwnd, IDC_NET_LATENCY, latency, sizeof latency);
    if (latency[0] != '\0' && !ParseNumber(latency, &chosen.latencyMs))
        return E_INVALIDARG;
    // The filter judges the format's text; one longer than any format is refused here.
    char format[ReceptionFormatSize + 1] = {};
    GetDlgItemTextA(hwnd, IDC_NET_FORMAT, format, sizeof format);
    if (std::strlen(format) >= ReceptionFormatSize)
        return E_INVALIDARG;
    int first = 0, second = 0;
    if (!ReadChannels(hwnd, &first, &second))
        return E_INVALIDARG;
    // A refused value keeps the page dirty, so the user sees it was not taken; S_FALSE (the
    // output is connected, the options wait for the next reception) is no failure.
    HRESULT hr = options->SetReceptionOptions(&chosen);
    if (SUCCEEDED(hr))
        hr = options->SetPcmFormat(format);
    if (SUCCEEDED(hr))
        hr = options->SetPcmChannels(first, second);
    return FAILED(hr) ? hr : S_OK;
}
