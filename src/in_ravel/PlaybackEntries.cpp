// The playback entries: they check and split the address, drive the one GraphSession in the
// host thread's apartment and answer the player.
#include "ModuleEntries.h"

#include "AddressOptions.h"
#include "AddressRefusal.h"
#include "AddressRules.h"
#include "ModuleTable.h"
#include "GraphSession.h"
#include "HostApartment.h"
#include "Utf8Text.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Constructed when the module is loaded and destroyed at unload, under the loader lock: their
// construction and destruction touch nothing but their own members.
HostApartment apartment;
GraphSession session;
// The last address Play accepted, ending in '/'.
char currentAddress[AddressRules::currentAddressSize];

constexpr int streamLengthMs = 345656;

// The bit rate the player shows: the source's running average, shown again when it has moved
// by more than shownRateStepKbps (a VBR stream's first frame says little about it). Read at
// most every shownRateCheckMs, on the host's thread.
constexpr int shownRateStepKbps = 4;
constexpr DWORD shownRateCheckMs = 1000;
int shownKbps = 0;
DWORD shownRateCheckedAt = 0;

void ShowInfo(int kbps) {
    In_Module& module = ModuleTable();
    const WAVEFORMATEX* format = session.GetStreamFormat();
    shownKbps = kbps;
    shownRateCheckedAt = GetTickCount();
    if (module.SetInfo)
        module.SetInfo(kbps, static_cast<int>(format->nSamplesPerSec / 1000u), format->nChannels,
                       1);
}

// The source's bit rate in kbit/s (0 while a variable rate has no settled average), or the
// stream format's when there is no source status.
int AverageKbps() {
    ReceptionStatus status = {};
    if (session.GetReceptionStatus(&status))
        return (status.averageBitRate + 500) / 1000;
    return static_cast<int>(session.GetStreamFormat()->nAvgBytesPerSec * 8u / 1000u);
}

void RefreshShownRate() {
    if (session.GetState() == PlayerState::Stopped ||
        GetTickCount() - shownRateCheckedAt < shownRateCheckMs)
        return;
    shownRateCheckedAt = GetTickCount();
    const int kbps = AverageKbps();
    if (kbps > shownKbps + shownRateStepKbps || kbps < shownKbps - shownRateStepKbps)
        ShowInfo(kbps);
}

// Why the last Play failed ("" when it did not), and the address it was given, so that the
// player's title of that entry tells it: Play's -1 shows nothing to the listener.
char refusal[ReceptionRefusalSize + 64];
char refusedAddress[AddressRules::currentAddressSize];

int Refuse(const char* file, const char* reason) {
    std::snprintf(refusal, sizeof refusal, "%s", reason);
    // An address too long to keep names no entry: no title shows a reason then.
    const std::size_t length = strnlen(file, sizeof refusedAddress);
    if (length < sizeof refusedAddress)
        std::memcpy(refusedAddress, file, length + 1);
    else
        refusedAddress[0] = '\0';
    return -1;
}

Out_Module* Output() {
    return ModuleTable().outMod;
}

// The code page of the entries' text, the text form's (set as the module is loaded).
UINT textCodePage = CP_ACP;

// The graph built on what the session was given and run; the refusal kept for file's entry.
int BuildAndRun(const char* file) {
    if (session.Build() != 0)
        return Refuse(file, session.Refusal());
    if (session.RunGraph() != 0) {
        session.TearDown();
        return Refuse(file, "the graph did not run");
    }
    ShowInfo(AverageKbps());
    return 0;
}

// A stream found by name, which the source opens by itself: a session description file
// (".sdp", any case) or an announced session (sap://NAME), either with a closing "?program=N"
// that the source reads.
bool IsNamedStream(const char* file) {
    if (!file)
        return false;
    std::size_t n = strnlen(file, MAX_PATH + 1);
    if (n > MAX_PATH)
        return false;
    for (const char* choice = std::strstr(file, "?program="); choice;
         choice = std::strstr(choice + 1, "?program="))
        n = static_cast<std::size_t>(choice - file);
    return (n >= 4 && _strnicmp(file + n - 4, ".sdp", 4) == 0) ||
           std::strncmp(file, "sap://", 6) == 0;
}

// The file in the entries' text code page as the source's Load takes it.
std::wstring WideName(const char* file) {
    const int n = MultiByteToWideChar(textCodePage, 0, file, -1, nullptr, 0);
    if (n <= 0)
        return std::wstring();
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(textCodePage, 0, file, -1, &wide[0], n);
    wide.resize(static_cast<std::size_t>(n - 1));
    return wide;
}

// Play of a stream found by name: the one the source finds for it.
int PlayNamed(const char* file) {
    const std::size_t length = strnlen(file, sizeof currentAddress);
    if (length >= sizeof currentAddress)
        return Refuse(file, "the file name is too long");
    const std::wstring name = WideName(file);
    if (name.empty())
        return Refuse(file, "the file name is not in the plug-in's text code page");
    std::memcpy(currentAddress, file, length + 1);
    apartment.Enter();
    if (session.GetState() != PlayerState::Stopped)
        session.Shutdown();
    session.SetAddress("", AddressRules::defaultPort);
    session.SetInterface(AddressOptions::InterfaceChoice());
    session.SetLatency(0);
    session.SetProgram(0);
    session.SetPcmFormat(nullptr);
    session.SetPcmChannels(PcmChannelChoice());
    session.SetLoadName(name);
    return BuildAndRun(file);
}

} // namespace

namespace ModuleEntries {

void SetTextCodePage(UINT codePage) {
    textCodePage = codePage;
}
UINT TextCodePage() {
    return textCodePage;
}

void Nothing() {}
void SetOutputTime(int) {}
void EQSet(int, char[10], int) {}

void Quit() {
    session.Shutdown();
    apartment.Leave();
}

// The playing transport stream's service name in the entries' code page, "" when none.
std::string ServiceTitle() {
    ReceptionStatus status = {};
    if (session.GetState() == PlayerState::Stopped || !session.GetReceptionStatus(&status))
        return "";
    status.service[ReceptionServiceSize - 1] = '\0';
    return Utf8ToCodePage(status.service, textCodePage);
}

void GetFileInfo(const char* file, char* title, int* lengthMs) {
    // IPv6 hosts in their canonical text, as every status prints them.
    char shownFile[AddressRules::titleSize];
    char shownCurrent[AddressRules::titleSize];
    AddressOptions::CanonicalHosts(file, shownFile, sizeof shownFile);
    AddressOptions::CanonicalHosts(currentAddress, shownCurrent, sizeof shownCurrent);
    AddressRules::ComposeTitle(title, AddressRules::titleSize, file ? shownFile : nullptr,
                               shownCurrent);
    // The entry playing shows its transport stream's service by name; a session description's
    // entry shows the session's name alone, as a file's entry shows its title.
    const bool current = !file || file[0] == '\0' || std::strcmp(file, currentAddress) == 0;
    if (title && current && IsNamedStream(currentAddress)) {
        const std::string session = ServiceTitle();
        if (!session.empty())
            AddressRules::ComposeTitle(title, AddressRules::titleSize, session.c_str(),
                                       currentAddress);
    } else if (title && current) {
        const std::string service = ServiceTitle();
        const std::size_t used = strnlen(title, AddressRules::titleSize);
        if (!service.empty())
            std::snprintf(title + used, AddressRules::titleSize - used, " - %s", service.c_str());
    }
    // The entry whose Play failed shows why in its title.
    const char* named = file && file[0] != '\0' ? file : nullptr;
    if (title && named && refusal[0] != '\0' && std::strcmp(named, refusedAddress) == 0) {
        const std::size_t used = strnlen(title, AddressRules::titleSize);
        std::snprintf(title + used, AddressRules::titleSize - used, " - not played: %s", refusal);
    }
    if (lengthMs)
        *lengthMs = 0;
}

int IsOurFile(const char* file) {
    return AddressRules::IsUdpAddress(file) || IsNamedStream(file) ? 1 : 0;
}

int Play(const char* file) {
    In_Module& module = ModuleTable();
    session.SetModule(&module);
    // Another module's address is not ours to refuse: its entry's title stays as it is.
    if (!file || (!AddressRules::IsUdpAddress(file) && !IsNamedStream(file)))
        return -1;
    refusal[0] = '\0';
    if (IsNamedStream(file))
        return PlayNamed(file);
    if (!AddressRules::SetCurrentAddress(currentAddress, file))
        return Refuse(file, "the address is too long");
    char server[AddressRules::serverSize];
    if (!AddressRules::ParseServer(file, server))
        return Refuse(file, "the address names no server (udp://host:port/)");
    // The optional parts: a malformed source or option is no other stream but a failed Play.
    AddressOptions::ServerParts parts;
    const char* fault = "";
    if (!AddressOptions::ParseServerText(server, &parts, &fault)) {
        char why[AddressRules::serverSize + 128];
        if (fault[0] != '\0')
            std::snprintf(why, sizeof why, "the server %s is malformed: %s", server, fault);
        else
            std::snprintf(why, sizeof why,
                          "the source of %s is malformed (S.S.S.S@group, a host and a multicast "
                          "group)",
                          server);
        return Refuse(file, why);
    }
    char why[sizeof refusal];
    if (DescribeAddressRefusal(file, why, sizeof why))
        return Refuse(file, why);
    const int port = AddressRules::ParsePort(file);
    AddressOptions::QueryParts query = {};
    AddressOptions::ParseQuery(file, &query);
    apartment.Enter();
    // A Play of the address already playing rebuilds too: a fresh reception, detected anew.
    if (session.GetState() != PlayerState::Stopped)
        session.Shutdown();
    session.SetAddress(server, port);
    session.SetInterface(query.hasInterface ? query.chosen : AddressOptions::InterfaceChoice());
    session.SetLatency(query.hasLatency ? query.latencyMs : 0);
    session.SetProgram(query.hasProgram ? query.program : 0);
    session.SetPcmFormat(query.hasFormat ? &query.format : nullptr);
    session.SetPcmChannels(query.hasChannels ? query.channels : PcmChannelChoice());
    return BuildAndRun(file);
}

// Pause is a stopped graph and a paused output: the source drops what it queued, and UnPause
// plays the live stream.
void Pause() {
    session.Pause();
}
void UnPause() {
    session.UnPause();
}
int IsPaused() {
    return static_cast<int>(session.GetState());
}
void Stop() {
    session.Shutdown();
}
int GetLength() {
    return streamLengthMs;
}

bool GetReceptionStatus(ReceptionStatus* status) {
    return session.GetReceptionStatus(status);
}

bool GetReceptionCounts(ReceptionCounts* counts) {
    return session.GetReceptionCounts(counts);
}

int GetPlayRefusal(char* text, int size) {
    if (text && size > 0)
        std::snprintf(text, static_cast<std::size_t>(size), "%s", refusal);
    return static_cast<int>(strnlen(refusal, sizeof refusal));
}

// Straight to the output, playing or not. The player calls it all along on its own thread,
// which is where a change of the stream's format is followed.
int GetOutputTime() {
    if (session.FollowFormatChange() && session.GetState() != PlayerState::Stopped)
        ShowInfo(AverageKbps());
    RefreshShownRate();
    return Output() ? Output()->GetOutputTime() : 0;
}

void SetVolume(int volume) {
    if (Output())
        Output()->SetVolume(volume);
}

void SetPan(int pan) {
    if (Output())
        Output()->SetPan(pan);
}

} // namespace ModuleEntries
