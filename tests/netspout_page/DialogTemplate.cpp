/*
 * Turns an extended dialog resource into a DialogTemplate made of copied values.
 * ReadDialogTemplate locates the resource and pulls its fields through one Reader, whose offset
 * moves on with every successful read, so the calls must follow the template's layout exactly. A
 * read past the end marks the reader as failed instead of throwing, and the result's valid flag
 * reports this once, at the end; it also stays false on the early returns.
 */
#include "DialogTemplate.h"

#include <cstring>

namespace {

// Walks the template's words without ever reading past the resource's end.
class Reader {
public:
    Reader(const BYTE* data, DWORD size) : data(data), size(size) {}

    bool ok() const { return good; }
    // Rounds up to a multiple of unit, counted from the start of the resource: with unit 4, offset
    // 18 becomes 21 / 4 * 4 = 20, and 20 stays 20.
    void Align(DWORD unit) {
        offset = (offset + unit - 1) / unit * unit;
        good = good && offset <= size;
    }
    template <class T> T Take() {
        T value{};
        // A failure sticks: this and later Takes return zero without moving, so callers need not
        // check each field.
        if (!good || offset + sizeof(T) > size) {
            good = false;
            return value;
        }
        memcpy(&value, data + offset, sizeof(T));
        offset += sizeof(T);
        return value;
    }
    void Skip(DWORD n) {
        offset += n;
        good = good && offset <= size;
    }
    std::wstring String() {
        std::wstring text;
        for (WCHAR c = Take<WCHAR>(); good && c; c = Take<WCHAR>())
            text += c;
        return text;
    }
    // A name or a 0xFFFF-prefixed ordinal.
    std::wstring NameOrOrdinal(bool isClass) {
        WORD first = Take<WORD>();
        if (first == 0)
            return L"";
        if (first == 0xFFFF) {
            WORD ordinal = Take<WORD>();
            if (isClass) {
                static const wchar_t* const classes[] = {L"Button",  L"Edit",      L"Static",
                                                         L"ListBox", L"ScrollBar", L"ComboBox"};
                // Ordinal 0x82 takes index 2, "Static"; one outside the table falls through to the
                // number form.
                if (ordinal >= 0x80 && ordinal <= 0x85)
                    return classes[ordinal - 0x80];
            }
            return L"#" + std::to_wstring(ordinal);
        }
        // The word already taken was the first character of the name, so it is put back in front.
        std::wstring text(1, static_cast<WCHAR>(first));
        return text + String();
    }

private:
    const BYTE* data;
    DWORD size;
    DWORD offset = 0;
    bool good = true;
};

} // namespace

DialogTemplate ReadDialogTemplate(HMODULE module, int dialogId) {
    DialogTemplate dialog;
    HRSRC resource = FindResourceW(module, MAKEINTRESOURCEW(dialogId), MAKEINTRESOURCEW(5));
    HGLOBAL loaded = resource ? LoadResource(module, resource) : nullptr;
    const BYTE* data = loaded ? static_cast<const BYTE*>(LockResource(loaded)) : nullptr;
    if (!data)
        return dialog;
    Reader in(data, SizeofResource(module, resource));
    if (in.Take<WORD>() != 1 || in.Take<WORD>() != 0xFFFF)
        return dialog; // not an extended template
    in.Take<DWORD>();  // help id
    dialog.exStyle = in.Take<DWORD>();
    dialog.style = in.Take<DWORD>();
    WORD count = in.Take<WORD>();
    dialog.x = in.Take<short>();
    dialog.y = in.Take<short>();
    dialog.cx = in.Take<short>();
    dialog.cy = in.Take<short>();
    dialog.menu = in.NameOrOrdinal(false);
    dialog.className = in.NameOrOrdinal(false);
    dialog.title = in.String();
    if (dialog.style & (DS_SETFONT | DS_SHELLFONT)) {
        dialog.pointSize = in.Take<WORD>();
        in.Take<WORD>(); // weight
        in.Take<BYTE>(); // italic
        in.Take<BYTE>(); // character set
        dialog.typeface = in.String();
    }
    for (WORD i = 0; i < count && in.ok(); ++i) {
        in.Align(4);
        DialogItem item;
        in.Take<DWORD>(); // help id
        item.exStyle = in.Take<DWORD>();
        item.style = in.Take<DWORD>();
        item.x = in.Take<short>();
        item.y = in.Take<short>();
        item.cx = in.Take<short>();
        item.cy = in.Take<short>();
        item.id = in.Take<DWORD>();
        item.className = in.NameOrOrdinal(true);
        item.text = in.NameOrOrdinal(false);
        in.Skip(in.Take<WORD>()); // creation data
        dialog.items.push_back(item);
    }
    // Both tests count: a cut inside the last item still pushes that item, so the size matches
    // while ok() is false.
    dialog.valid = in.ok() && dialog.items.size() == count;
    return dialog;
}
