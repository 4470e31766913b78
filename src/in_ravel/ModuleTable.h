// The module table that winampGetInModule2 hands to the player.
#pragma once

#include "WinampModules.h"

In_Module& ModuleTable();

// Sets the table's version and its four text entries: each text form of the module
// (WideForm.cpp, AnsiForm.cpp) defines it, and the module is linked with one of them.
void SetTextForm(In_Module& table);
