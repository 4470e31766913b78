// Whether a dialog's static texts fit their controls: each text measured in its control's own
// font, wrapped as the control wraps it, against the control's client area.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

// One static control whose text does not fit: its id, its text and the room it needed.
struct TextOverflow {
    int id;
    std::wstring text;
    SIZE needed;
    SIZE room;
};

// Every static text of dialog that does not fit.
std::vector<TextOverflow> OverflowingTexts(HWND dialog);

// The dialog template dialogId of module made with its font at pointSize instead (a dialog at
// 144 DPI is laid out as the one at 96 DPI with 1.5 times its point size), as a child of
// parent; null when the template cannot be read.
HWND CreateDialogAtPointSize(HMODULE module, int dialogId, WORD pointSize, HWND parent);
