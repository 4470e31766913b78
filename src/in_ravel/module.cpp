// Module table. Placeholder until the plug-in exists: no module is offered.
#include "WinampModules.h"

extern "C" __declspec(dllexport) In_Module* winampGetInModule2() { return nullptr; }
