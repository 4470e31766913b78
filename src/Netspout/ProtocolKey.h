// HKEY_CLASSES_ROOT\udp "Source Filter": names the filter as the source that the platform's
// RenderFile and AddSourceFilter create for udp:// addresses; HKEY_CLASSES_ROOT\sap does the
// same for announced sessions' names, HKEY_CLASSES_ROOT\Media Type\Extensions\.sdp for
// session description files. Each value is
// ours only while the module is registered, and never taken from another product's source.
#pragma once

#include <windows.h>

// Writes each value when its key or the value is absent, empty, or already names the filter;
// leaves a value that names another class alone. Best effort: answers whether every value now
// names the filter.
bool RegisterProtocolKey();

// Removes each value when it still names the filter and the filter's module of the other
// architecture is not registered, and its key when that leaves it empty.
void UnregisterProtocolKey();
