// The four text entries of an input module, called in the module's own text form as the player
// calls them: UTF-16 for a wide module, the ANSI code page for an ANSI one. The host's side of
// each call is UTF-8.
#pragma once

#include "WinampModules.h"

#include <string>

namespace ModuleText {

int IsOurFile(const In_Module& module, const std::string& file);
int Play(const In_Module& module, const std::string& file);
// The title that GetFileInfo writes for file (empty: the entry playing, passed as null).
std::string Title(const In_Module& module, const std::string& file, int* lengthMs);
int InfoBox(const In_Module& module, const std::string& file, HWND parent);
// The module's own char text (its refusal) in UTF-8: as it is from a wide module, from the
// ANSI code page from an ANSI one.
std::string FromModule(const In_Module& module, const std::string& text);

} // namespace ModuleText
