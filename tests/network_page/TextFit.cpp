// Measuring texts in their controls, and a dialog template with another font size.
#include "TextFit.h"

#include <cstring>

namespace {

bool IsStatic(HWND control) {
    wchar_t name[16] = {};
    GetClassNameW(control, name, 16);
    return lstrcmpiW(name, L"Static") == 0;
}

BOOL CALLBACK CheckOne(HWND control, LPARAM found) {
    if (!IsStatic(control))
        return TRUE;
    const int length = GetWindowTextLengthW(control);
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    GetWindowTextW(control, &text[0], length + 1);
    text.resize(static_cast<size_t>(length));
    if (text.empty())
        return TRUE;
    RECT room = {};
    GetClientRect(control, &room);
    HDC dc = GetDC(control);
    const HGDIOBJ old =
        SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)));
    const LONG style = GetWindowLongW(control, GWL_STYLE);
    UINT format = DT_CALCRECT | DT_NOPREFIX;
    if ((style & SS_TYPEMASK) != SS_LEFTNOWORDWRAP && (style & SS_TYPEMASK) != SS_SIMPLE)
        format |= DT_WORDBREAK;
    RECT needed = {0, 0, room.right, 0};
    DrawTextW(dc, text.c_str(), length, &needed, format);
    SelectObject(dc, old);
    ReleaseDC(control, dc);
    if (needed.right > room.right || needed.bottom > room.bottom)
        reinterpret_cast<std::vector<TextOverflow>*>(found)->push_back(
            {GetDlgCtrlID(control),
             text,
             {needed.right, needed.bottom},
             {room.right, room.bottom}});
    return TRUE;
}

// The bytes after a sz_Or_Ord field that starts at at.
size_t SkipNameOrOrdinal(const BYTE* data, size_t at) {
    WORD first = 0;
    std::memcpy(&first, data + at, 2);
    if (first == 0xFFFF)
        return at + 4;
    do {
        std::memcpy(&first, data + at, 2);
        at += 2;
    } while (first != 0);
    return at;
}

INT_PTR CALLBACK Quiet(HWND, UINT, WPARAM, LPARAM) {
    return FALSE;
}

} // namespace

std::vector<TextOverflow> OverflowingTexts(HWND dialog) {
    std::vector<TextOverflow> found;
    EnumChildWindows(dialog, CheckOne, reinterpret_cast<LPARAM>(&found));
    return found;
}

HWND CreateDialogAtPointSize(HMODULE module, int dialogId, WORD pointSize, HWND parent) {
    HRSRC found =
        FindResourceW(module, MAKEINTRESOURCEW(dialogId), reinterpret_cast<LPCWSTR>(RT_DIALOG));
    HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
    const BYTE* data = loaded ? static_cast<const BYTE*>(LockResource(loaded)) : nullptr;
    const DWORD size = found ? SizeofResource(module, found) : 0;
    WORD signature = 0;
    if (!data || size < 26 || (std::memcpy(&signature, data + 2, 2), signature != 0xFFFF))
        return nullptr;
    // DLGTEMPLATEEX: 26 bytes up to the menu, then menu, class and title, then the point size.
    std::vector<DWORD> copy((size + 3) / 4);
    std::memcpy(copy.data(), data, size);
    BYTE* bytes = reinterpret_cast<BYTE*>(copy.data());
    size_t at = SkipNameOrOrdinal(bytes, 26);
    at = SkipNameOrOrdinal(bytes, at);
    at = SkipNameOrOrdinal(bytes, at);
    if (at + 2 > size)
        return nullptr;
    std::memcpy(bytes + at, &pointSize, 2);
    return CreateDialogIndirectParamW(module, reinterpret_cast<LPCDLGTEMPLATEW>(bytes), parent,
                                      Quiet, 0);
}
