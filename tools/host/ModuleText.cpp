#include "ModuleText.h"

#include "Utf8Text.h"

#include <vector>

namespace ModuleText {

namespace {

std::wstring Wide(const std::string& text) {
    return Utf8ToWide(text.c_str());
}
std::string Ansi(const std::string& text) {
    return Utf8ToCodePage(text.c_str(), CP_ACP);
}

} // namespace

int IsOurFile(const In_Module& module, const std::string& file) {
    return IsWideModule(module) ? module.IsOurFileW(Wide(file).c_str())
                                : module.IsOurFile(Ansi(file).c_str());
}

int Play(const In_Module& module, const std::string& file) {
    return IsWideModule(module) ? module.PlayW(Wide(file).c_str())
                                : module.Play(Ansi(file).c_str());
}

std::string Title(const In_Module& module, const std::string& file, int* lengthMs) {
    // The player's title buffer holds titleCharacters; the module writes no more than that.
    if (IsWideModule(module)) {
        std::vector<wchar_t> title(titleCharacters, L'\0');
        const std::wstring named = Wide(file);
        module.GetFileInfoW(file.empty() ? nullptr : named.c_str(), title.data(), lengthMs);
        title.back() = L'\0';
        return WideToUtf8(title.data());
    }
    std::vector<char> title(titleCharacters, '\0');
    const std::string named = Ansi(file);
    module.GetFileInfo(file.empty() ? nullptr : named.c_str(), title.data(), lengthMs);
    title.back() = '\0';
    return CodePageToUtf8(title.data(), CP_ACP);
}

int InfoBox(const In_Module& module, const std::string& file, HWND parent) {
    return IsWideModule(module) ? module.InfoBoxW(Wide(file).c_str(), parent)
                                : module.InfoBox(Ansi(file).c_str(), parent);
}

std::string FromModule(const In_Module& module, const std::string& text) {
    return IsWideModule(module) ? text : CodePageToUtf8(text.c_str(), CP_ACP);
}

} // namespace ModuleText
