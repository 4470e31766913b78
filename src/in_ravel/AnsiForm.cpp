// The ANSI form of the module, for hosts that load only ANSI modules: its text entries take and
// give text in the ANSI code page, so a character outside it shows as '?'.
#include "FormText.h"
#include "ModuleTable.h"

#include "Utf8Text.h"

namespace {

struct Ansi {
    static constexpr int version = IN_MODULE_VERSION;
    using Char = char;
    static std::string ToUtf8(const char* text) { return CodePageToUtf8(text, CP_ACP); }
    static std::string FromUtf8(const char* text) { return Utf8ToCodePage(text, CP_ACP); }
};

} // namespace

void SetTextForm(In_Module& table) {
    FormText::Entries<Ansi>::SetInto(table);
}
