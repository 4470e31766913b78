// The four text entries of the module in one text form: the host's text converted to the
// entries' text (char text in the form's code page, ModuleEntries::SetTextCodePage) and their
// title back into the host's text. A Form names its character type, its module version, that
// code page and its two conversions (WideForm.cpp: UTF-8; AnsiForm.cpp: the ANSI code page as
// it comes, unconverted).
#pragma once

#include "AddressRules.h"
#include "ModuleEntries.h"
#include "WinampModules.h"

#include <string>
#include <type_traits>
#include <vector>

namespace FormText {

template <class Form> struct Entries {
    using Char = typename Form::Char;

    // A null file stays null: it names the entry playing, as an empty one does.
    static void GetFileInfo(const Char* file, Char* title, int* lengthMs) {
        std::vector<char> composed(AddressRules::titleSize, '\0');
        ModuleEntries::GetFileInfo(file ? Form::ToEntries(file).c_str() : nullptr, composed.data(),
                                   lengthMs);
        composed.back() = '\0';
        if (!title)
            return;
        // Cut to the host's buffer, always ended.
        const std::basic_string<Char> text = Form::FromEntries(composed.data());
        const std::size_t length = text.size() < std::size_t(titleCharacters)
                                       ? text.size()
                                       : std::size_t(titleCharacters) - 1;
        text.copy(title, length);
        title[length] = Char();
    }

    static int InfoBox(const Char* file, HWND parent) {
        return ModuleEntries::InfoBox(file ? Form::ToEntries(file).c_str() : "", parent);
    }

    static int IsOurFile(const Char* file) {
        return file ? ModuleEntries::IsOurFile(Form::ToEntries(file).c_str()) : 0;
    }

    static int Play(const Char* file) {
        return file ? ModuleEntries::Play(Form::ToEntries(file).c_str()) : -1;
    }

    // Gives table the form's version and these entries, in the slots' members of the form.
    static void SetInto(In_Module& table) {
        table.version = Form::version;
        ModuleEntries::SetTextCodePage(Form::codePage);
        if constexpr (std::is_same_v<Char, wchar_t>) {
            table.GetFileInfoW = GetFileInfo;
            table.InfoBoxW = InfoBox;
            table.IsOurFileW = IsOurFile;
            table.PlayW = Play;
        } else {
            table.GetFileInfo = GetFileInfo;
            table.InfoBox = InfoBox;
            table.IsOurFile = IsOurFile;
            table.Play = Play;
        }
    }
};

} // namespace FormText
