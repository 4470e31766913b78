// The entries of the module table, called by the player on its own thread. The ones that take
// a file name or write a title work on UTF-8 text; the module's text form (WideForm.cpp,
// AnsiForm.cpp) converts the host's text to and from it.
#pragma once

#include <windows.h>

struct ReceptionStatus;

namespace ModuleEntries {

// Message boxes
void Config(HWND parent);
void About(HWND parent);
int InfoBox(const char* file, HWND parent);

// Playback
void Nothing();
void Quit();
void GetFileInfo(const char* file, char* title, int* lengthMs);
int IsOurFile(const char* file);
int Play(const char* file);
void Pause();
void UnPause();
int IsPaused();
void Stop();
int GetLength();
int GetOutputTime();
void SetOutputTime(int timeMs);
void SetVolume(int volume);
void SetPan(int pan);
void EQSet(int on, char data[10], int preamp);

// The status export
bool GetReceptionStatus(ReceptionStatus* status);
// Why the last Play failed: copies at most size - 1 characters, answers the whole length.
int GetPlayRefusal(char* text, int size);

} // namespace ModuleEntries
