// Reads an extended dialog template (DLGTEMPLATEEX) from a module's resources, so a test can
// compare the dialog as compiled with the layout it should have.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

struct DialogItem {
    DWORD exStyle = 0;
    DWORD style = 0;
    short x = 0, y = 0, cx = 0, cy = 0;
    DWORD id = 0;
    std::wstring className; // a predefined class's ordinal is given by its name
    std::wstring text;      // a resource ordinal as "#<number>"
};

struct DialogTemplate {
    bool valid = false;
    DWORD exStyle = 0;
    DWORD style = 0;
    short x = 0, y = 0, cx = 0, cy = 0;
    std::wstring menu, className, title;
    WORD pointSize = 0;
    std::wstring typeface;
    std::vector<DialogItem> items;
};

DialogTemplate ReadDialogTemplate(HMODULE module, int dialogId);
