// The source filter's property page: server address and port to edit, and the packet queue's
// dropped and buffered counts to watch, and why the filter plays nothing, when it says.
#pragma once

#include "ComPtr.h"
#include "ContractValues.h"
#include "IDatagramSource.h"
#include "IReceptionOptions.h"
#include "propertypage.h"

class SourcePropertyPage : public CBasePropertyPage {
public:
    static CUnknown* WINAPI CreateInstance(LPUNKNOWN outer, HRESULT* phr);

    // IPropertyPage
    HRESULT STDMETHODCALLTYPE Show(UINT command) override;

    // CBasePropertyPage overrides
    HRESULT OnConnect(IUnknown* object) override;
    HRESULT OnDisconnect() override;
    HRESULT OnActivate() override;
    HRESULT OnApplyChanges() override;
    INT_PTR OnReceiveMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

    static constexpr int AddressSize = Contract::serverTextSize;
    static constexpr int PortTextSize = 16;

private:
    explicit SourcePropertyPage(LPUNKNOWN outer);

    // The server, the port and the counters as the filter has them.
    void FillFields();
    void ShowCounters();
    void SetNumber(int controlId, int value);
    void MarkDirty();

    ComPtr<IDatagramSource> sourceFilter; // null while no filter (or no IDatagramSource)
    ComPtr<IReceptionOptions> reception;  // the refusal's, null without the interface
    bool filling = false;                 // the page writes its controls: no edit of the user's
};
