// The playback entries: they check and split the address, drive the one StreamPlayer and
// answer the player.
#include "ModuleEntries.h"

#include "AddressOptions.h"
#include "AddressRules.h"
#include "ModuleTable.h"
#include "StreamPlayer.h"

namespace {

// Constructed when the module is loaded and destroyed at unload, under the loader lock: its
// construction and destruction touch nothing but its own members.
StreamPlayer player;
// The last address Play accepted, ending in '/'.
char currentAddress[AddressRules::currentAddressSize];

constexpr int streamLengthMs = 345656;

Out_Module* Output() {
    return ModuleTable().outMod;
}

} // namespace

namespace ModuleEntries {

void Nothing() {}
void SetOutputTime(int) {}
void EQSet(int, char[10], int) {}

void Quit() {
    player.Shutdown();
    player.LeaveApartment();
}

void GetFileInfo(const char* file, char* title, int* lengthMs) {
    AddressRules::ComposeTitle(title, AddressRules::titleSize, file, currentAddress);
    if (lengthMs)
        *lengthMs = 0;
}

int IsOurFile(const char* file) {
    return AddressRules::IsUdpAddress(file) ? 1 : 0;
}

int Play(const char* file) {
    In_Module& module = ModuleTable();
    player.SetModule(&module);
    if (!AddressRules::IsUdpAddress(file))
        return -1;
    if (!AddressRules::SetCurrentAddress(currentAddress, file))
        return -1;
    char server[AddressRules::serverSize];
    if (!AddressRules::ParseServer(file, server))
        return -1;
    int port = AddressRules::ParsePort(file);
    // The optional parts: a malformed source or option is no other stream but a failed Play.
    AddressOptions::ServerParts parts;
    AddressOptions::QueryParts query;
    if (!AddressOptions::ParseServerText(server, &parts) ||
        !AddressOptions::ParseQuery(file, &query))
        return -1;
    player.EnterApartment();
    // A Play of the address already playing rebuilds too: a fresh reception, detected anew.
    if (player.GetState() != PlayerState::Stopped)
        player.Shutdown();
    player.SetAddress(server, port);
    player.SetInterface(query.hasInterface ? query.interfaceAddress : 0);
    player.SetProgram(query.hasProgram ? query.program : 0);
    if (player.Build() != 0)
        return -1;
    if (player.RunGraph() != 0) {
        player.TearDown();
        return -1;
    }
    if (module.SetInfo) {
        const WAVEFORMATEX* format = player.GetStreamFormat();
        module.SetInfo(static_cast<int>(format->nAvgBytesPerSec * 8u / 1000u),
                       static_cast<int>(format->nSamplesPerSec / 1000u), format->nChannels, 1);
    }
    return 0;
}

// Pause is a stopped graph and a paused output: the source drops what it queued, and UnPause
// plays the live stream.
void Pause() {
    player.Pause();
}
void UnPause() {
    player.UnPause();
}
int IsPaused() {
    return static_cast<int>(player.GetState());
}
void Stop() {
    player.Shutdown();
}
int GetLength() {
    return streamLengthMs;
}

bool GetReceptionStatus(ReceptionStatus* status) {
    return player.GetReceptionStatus(status);
}

// Straight to the output, playing or not.
int GetOutputTime() {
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
