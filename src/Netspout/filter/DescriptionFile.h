// A session description file (.sdp) as Load opens it: its name recognised, its bytes read
// whole, with a bound on its size, since a description is a few hundred bytes and any file
// name may be handed to Load.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

// name ends in ".sdp" (any case).
bool IsDescriptionFileName(LPCOLESTR name);
// name begins with "sap://", an announced session's name.
bool IsAnnouncedName(LPCOLESTR name);
// A description file's name or an announced name, with or without a media line's choice.
bool IsNamedStream(LPCOLESTR name);
// name without a closing "?program=N" (and one '/' after it) into *path, and N into *media (0
// when name has no such choice). False for a choice that is no number from 1 to Sdp::MaxMedia;
// *path is set either way. A file name holds no '?', and an announced name escapes its own.
bool SplitMediaChoice(LPCOLESTR name, std::wstring* path, int* media);
// The session name of "sap://NAME" as UTF-8 into text (size bytes): NAME's %XX escapes
// decoded, one closing '/' dropped. False for an empty name, a malformed escape, a control
// character or a name that does not fit.
bool AnnouncedSessionName(LPCOLESTR name, char* text, int size);

// Reads the file whole into buffer (size bytes): S_OK with *length, a file error, or
// HRESULT_FROM_WIN32(ERROR_FILE_TOO_LARGE) for a file of more than size bytes.
HRESULT ReadDescriptionFile(LPCOLESTR path, std::uint8_t* buffer, int size, int* length);
