// The module table that winampGetInModule2 hands to the player.
#pragma once

#include "WinampModules.h"

In_Module& ModuleTable();
