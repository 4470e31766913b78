// The source filter's "Network" property page: the interface to join on (the machine's IPv4
// adapters, or the interface the platform routes the group to), the source, the watchdog
// seconds, the transport stream's program, the PCM format of a dynamic RTP payload type and the
// PCM channels that play, the reception's status with Refresh, and the sessions announced on the
// network (AnnouncedSessionsList).
#pragma once

#include "AdapterList.h"
#include "AnnouncedSessionsList.h"
#include "ComPtr.h"
#include "IReceptionOptions.h"
#include "propertypage.h"

#include <string>
#include <vector>

class NetworkPropertyPage : public CBasePropertyPage {
public:
    static CUnknown* WINAPI CreateInstance(LPUNKNOWN outer, HRESULT* phr);

    // CBasePropertyPage overrides
    HRESULT OnConnect(IUnknown* object) override;
    HRESULT OnDisconnect() override;
    HRESULT OnActivate() override;
    HRESULT OnApplyChanges() override;
    INT_PTR OnReceiveMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

    // The first entry of the interface list.
    static constexpr const char* RoutedChoice = "As Windows routes it";

private:
    explicit NetworkPropertyPage(LPUNKNOWN outer);

    void FillOptions();
    void FillInterfaces(const char* current);
    void ShowStatus();
    void MarkDirty();

    ComPtr<IReceptionOptions> options; // null while no filter (or no IReceptionOptions)
    // The address behind each entry of the interface list; "" for the routed choice.
    std::vector<std::string> choices;
    bool filling = false; // the page writes its controls: no edit of the user's
    AnnouncedSessionsList sessions;
};
