// The plug-in's only windows: three modal message boxes owned by the player's window.
#include "ModuleEntries.h"

#include "Utf8Text.h"
#include "lumaplay_version.h"

namespace ModuleEntries {

void Config(HWND parent) {
    MessageBoxA(parent, "To use, open 'udp://<server>:<port>/'", "Lumaplay config", MB_OK);
}

void About(HWND parent) {
    MessageBoxA(parent,
                "Korvane\n"
                "Lumaplay v" LUMAPLAY_VERSION_TEXT "\n"
                "Plays a live MP3 stream received as UDP datagrams,\n"
                "sent to this machine or to a multicast group.\n"
                "Open udp://<server>:<port>/ to listen.\n"
                "Version " LUMAPLAY_VERSION_TEXT,
                "About", MB_OK);
}

int InfoBox(const char* file, HWND parent) {
    MessageBoxW(parent, CodePageToWide(file, TextCodePage()).c_str(), L"Lumacast", MB_OK);
    return 0;
}

} // namespace ModuleEntries
