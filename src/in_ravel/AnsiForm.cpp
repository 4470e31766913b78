// The ANSI form of the module, for hosts that load only ANSI modules: its text entries take and
// give text in the ANSI code page, which the entries take as it comes; a service name's
// characters outside that code page show as '?'.
#include "FormText.h"
#include "ModuleTable.h"

namespace {

struct Ansi {
    static constexpr int version = IN_MODULE_VERSION;
    static constexpr UINT codePage = CP_ACP;
    using Char = char;
    static std::string ToEntries(const char* text) { return text; }
    static std::string FromEntries(const char* text) { return text; }
};

} // namespace

void SetTextForm(In_Module& table) {
    FormText::Entries<Ansi>::SetInto(table);
}
