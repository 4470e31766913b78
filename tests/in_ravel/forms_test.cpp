// The module's two text forms, called as the player calls each (ModuleText, the host's side of
// the text entries): the version tells the form, the description and the extensions stay char
// text in both, and a transport stream's service name (UTF-8 in its SDT) reaches the wide
// form's title unchanged and the ANSI form's in the ANSI code page.
#include "support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "MessageBoxCloser.h"
#include "ModuleText.h"
#include "PluginModule.h"
#include "RecordingHost.h"
#include "StreamSender.h"
#include "Utf8Text.h"

namespace {

const char group[] = "234.1.1.2";

TEST(ModuleForms, ServiceNamesReachTheTitle) {
    using Form = PluginModule::Form;
    const struct {
        Form form;
        const char* fixture;
        const char* service;
        int port;
    } cases[] = {
        {Form::Wide, "ts/cyrillic.ts", u8"Радио Один", 25090},
        {Form::Wide, "ts/chinese.ts", u8"中文电台", 25091},
        {Form::Ansi, "ts/cyrillic.ts", u8"Радио Один", 25092},
        {Form::Ansi, "ts/chinese.ts", u8"中文电台", 25093},
    };
    for (const auto& c : cases) {
        const bool wide = c.form == Form::Wide;
        SCOPED_TRACE(std::string(wide ? "wide " : "ANSI ") + c.fixture);
        PluginModule plugin(c.form);
        ASSERT_NE(plugin.Get(), nullptr) << "in_ravel.dll or its export";
        const In_Module& module = *plugin.Get();
        EXPECT_EQ(module.version, wide ? IN_MODULE_VERSION_WIDE : IN_MODULE_VERSION);
        EXPECT_EQ(IsWideModule(module), wide);
        EXPECT_EQ(0, std::strncmp(module.description, "Korvane Lumaplay v", 18));
        EXPECT_STREQ(module.FileExtensions, "mp3");

        RecordingHost host(plugin.Get());
        StreamSender::Gates gates{[&] { return host.Count(HostFn::Open) > 0; },
                                  [&] { return host.Count(HostFn::SetInfo) > 0; }};
        StreamSender sender(group, c.port, test::FixturePath(c.fixture), 20000, 1.0, gates);
        ASSERT_TRUE(sender.HasStream()) << c.fixture;
        const std::string address =
            "udp://" + std::string(group) + ":" + std::to_string(c.port) + "/";
        EXPECT_EQ(1, ModuleText::IsOurFile(module, address));
        EXPECT_EQ(0, ModuleText::IsOurFile(module, u8"C:\\Музыка\\a.mp3"));
        ASSERT_EQ(0, ModuleText::Play(module, address));

        // What a title in the ANSI code page can hold of the name.
        const std::string shown =
            wide ? c.service : CodePageToUtf8(Utf8ToCodePage(c.service, CP_ACP).c_str(), CP_ACP);
        const std::string named = "Lumacast - " + address + " - " + shown;
        std::string title;
        EXPECT_TRUE(test::WaitFor(
            [&] {
                title = ModuleText::Title(module, "", nullptr);
                return title == named;
            },
            5000))
            << title;
        EXPECT_EQ(named, ModuleText::Title(module, address, nullptr));
        plugin->Stop();
        EXPECT_EQ("Lumacast - " + address, ModuleText::Title(module, "", nullptr));
        for (const std::string& breach : host.Breaches())
            ADD_FAILURE() << "the plug-in broke the host's rules: " << breach;
    }
}

// The info box shows the entry's name as the host gave it: whole in the wide form, as the ANSI
// code page holds it in the ANSI form.
TEST(ModuleForms, InfoBoxShowsTheName) {
    const char* name = u8"udp://234.1.1.2:10201/ Радио 中文";
    for (const auto form : {PluginModule::Form::Wide, PluginModule::Form::Ansi}) {
        const bool wide = form == PluginModule::Form::Wide;
        SCOPED_TRACE(wide ? "wide" : "ANSI");
        PluginModule plugin(form);
        ASSERT_NE(plugin.Get(), nullptr) << "in_ravel.dll or its export";
        MessageBoxCloser closer("Lumacast");
        EXPECT_EQ(0, ModuleText::InfoBox(*plugin.Get(), name, nullptr));
        closer.Finish();
        ASSERT_TRUE(closer.Found());
        EXPECT_EQ(wide ? std::string(name)
                       : CodePageToUtf8(Utf8ToCodePage(name, CP_ACP).c_str(), CP_ACP),
                  closer.Text());
    }
}

} // namespace
