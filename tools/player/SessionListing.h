// player.exe --list: the sessions announced on the network, as the source filter's session
// directory hears them within a few seconds.
#pragma once

// Prints one line per session ("NAME  ADDRESS  CODEC", then how to open it) after listening
// for seconds; answers the exit code (0, or 3 when the filter cannot be made or listen).
int ListAnnouncedSessions(double seconds);
