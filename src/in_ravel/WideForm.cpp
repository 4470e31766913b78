// The wide form of the module (players from Winamp 5.3 on): its text entries take and give
// UTF-16 text, so a title keeps every character of a service name, whatever the code page.
#include "FormText.h"
#include "ModuleTable.h"

#include "Utf8Text.h"

namespace {

struct Wide {
    static constexpr int version = IN_MODULE_VERSION_WIDE;
    static constexpr UINT codePage = CP_UTF8;
    using Char = wchar_t;
    static std::string ToEntries(const wchar_t* text) { return WideToUtf8(text); }
    static std::wstring FromEntries(const char* text) { return Utf8ToWide(text); }
};

} // namespace

void SetTextForm(In_Module& table) {
    FormText::Entries<Wide>::SetInto(table);
}
