// The Network page's list of the sessions announced on the network (SAP): name, address and
// codec of each, as the filter's session directory hears them; a double-click opens one, which
// makes it the filter's stream (its address and framing, from its description).
#pragma once

#include <windows.h>

#include "ComPtr.h"
#include "IAnnouncedSessions.h"

#include <string>
#include <vector>

class AnnouncedSessionsList {
public:
    // The page's filter; null for none. The filter listens from the first Fill on.
    void Connect(IUnknown* object);
    // Stops the filter's listening.
    void Disconnect();
    // The list box shows the sessions heard so far (or why there are none).
    void Fill(HWND list);
    // Opens the session of the list's entry index: S_OK, or why not.
    HRESULT Open(int index);

private:
    // The one reference to the filter the list holds; null when it has no list.
    ComPtr<IAnnouncedSessions> sessions;
    // The name behind each entry of the list (UTF-8).
    std::vector<std::string> names;
};
