// Hosts a property page the way a property frame does: a top-level window of the test's own
// that the page's dialog becomes a child of, and the page's controls to read and edit.
#pragma once

#include "ComPtr.h"

#include <ocidl.h>

#include <string>

class PageHost {
public:
    PageHost();
    ~PageHost();
    PageHost(const PageHost&) = delete;
    PageHost& operator=(const PageHost&) = delete;

    // Takes over a page (one reference).
    void Adopt(IPropertyPage* page) { this->page = ComPtr<IPropertyPage>(page); }
    IPropertyPage* Page() const { return page.Get(); }
    HWND Parent() const { return parent; }

    HRESULT Connect(IUnknown* object);
    HRESULT Activate();
    HRESULT Deactivate();
    // The page's dialog window, or null while the page is not active.
    HWND Window() const;

    std::string Text(int controlId) const;
    // Edits a control as typing would: the edit control reports the change to the page.
    void SetText(int controlId, const std::string& text) const;
    void ClickRefresh() const;

    // Runs the window messages that are waiting (painting, notifications).
    static void Pump();

private:
    HWND parent = nullptr;
    ComPtr<IPropertyPage> page;
    bool active = false;
};
