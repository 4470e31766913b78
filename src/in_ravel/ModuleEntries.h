// The entries of the module table, called by the player on its own thread. The ones that take
// a file name or write a title, and the refusal export, work on char text in the code page of
// the module's text form: UTF-8 in the wide form (WideForm.cpp converts the host's UTF-16 to
// and from it), the ANSI code page in the ANSI form.
#pragma once

#include <windows.h>

struct ReceptionStatus;
struct ReceptionCounts;

namespace ModuleEntries {

// The code page of the entries' text, set once as the module is loaded.
void SetTextCodePage(UINT codePage);
UINT TextCodePage();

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
bool GetReceptionCounts(ReceptionCounts* counts);
// Why the last Play failed: copies at most size - 1 bytes, answers the whole length.
int GetPlayRefusal(char* text, int size);

} // namespace ModuleEntries
