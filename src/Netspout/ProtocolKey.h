// HKEY_CLASSES_ROOT\udp "Source Filter": names the filter as the source that the platform's
// RenderFile and AddSourceFilter create for udp:// addresses. The value is ours only while the
// module is registered, and never taken from another product's source.
#pragma once

#include <windows.h>

// Writes the value when the key or the value is absent, empty, or already names the filter;
// leaves a value that names another class alone. Best effort: answers whether the value now
// names the filter.
bool RegisterProtocolKey();

// Removes the value when it still names the filter and the filter's module of the other
// architecture is not registered, and the key when that leaves it empty.
void UnregisterProtocolKey();
