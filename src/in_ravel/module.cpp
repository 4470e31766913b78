// The module table and the one export by which the player finds it; its version and its four
// text entries are those of the text form the module is linked with (SetTextForm).
#include "ModuleEntries.h"
#include "ModuleTable.h"

#include "IReceptionOptions.h"
#include "lumaplay_version.h"

namespace {

// Pairs of extension and description, closed by an empty string.
const char fileExtensions[] =
    "mp3\0Layer 3 MPEG\0mp2\0Layer 2 MPEG\0mpg\0Layer 1 MPEG\0sdp\0Session description (SDP)\0";

In_Module table = {
    0, "Korvane Lumaplay v" LUMAPLAY_VERSION_TEXT,
    nullptr, // hMainWindow: the player's
    nullptr, // hDllInstance: the player's
    fileExtensions,
    0, // not seekable
    1, // uses the output plug-in
    ModuleEntries::Config, ModuleEntries::About, ModuleEntries::Nothing, ModuleEntries::Quit,
    nullptr, nullptr, nullptr, nullptr, // GetFileInfo, InfoBox, IsOurFile, Play: the form's
    ModuleEntries::Pause, ModuleEntries::UnPause, ModuleEntries::IsPaused, ModuleEntries::Stop,
    ModuleEntries::GetLength, ModuleEntries::GetOutputTime, ModuleEntries::SetOutputTime,
    ModuleEntries::SetVolume, ModuleEntries::SetPan,
    // The visualisation and DSP functions are the player's.
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, ModuleEntries::EQSet,
    nullptr, // SetInfo: the player's
    nullptr, // outMod: the player's
};
// Filled when the module is loaded, before the player asks for the table.
const bool formed = (SetTextForm(table), true);

} // namespace

In_Module& ModuleTable() {
    return table;
}

extern "C" __declspec(dllexport) In_Module* winampGetInModule2() {
    return &table;
}

extern "C" __declspec(dllexport) int __cdecl lumaplayReceptionStatus(ReceptionStatus* status) {
    if (!status)
        return 0;
    return ModuleEntries::GetReceptionStatus(status) ? 1 : 0;
}

extern "C" __declspec(dllexport) int __cdecl lumaplayReceptionCounts(ReceptionCounts* counts) {
    if (!counts)
        return 0;
    return ModuleEntries::GetReceptionCounts(counts) ? 1 : 0;
}

extern "C" __declspec(dllexport) int __cdecl lumaplayPlayRefusal(char* text, int size) {
    return ModuleEntries::GetPlayRefusal(text, size);
}
