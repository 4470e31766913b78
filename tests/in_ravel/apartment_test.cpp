// Loading and unloading the module touch no thread's COM: the player may load it on one thread,
// call it on another and free it on a third, each with COM set up as that thread needs.
#include "support.h"

#include <gtest/gtest.h>

#include <thread>

#include "WinampModules.h"

namespace {

const char moduleName[] = "in_ravel.dll";

TEST(ModuleApartment, LoadingAndFreeingLeaveEachThreadsComAlone) {
    ASSERT_EQ(GetModuleHandleA(moduleName), nullptr) << "loaded already: its load would not run";
    HMODULE library = nullptr;
    HRESULT afterLoad = E_FAIL;
    std::thread loader([&] {
        library = LoadLibraryA(test::BinPath("ansi/in_ravel.dll").c_str());
        if (!library)
            return;
        using GetModule = In_Module* (*)();
        auto get = reinterpret_cast<GetModule>(
            reinterpret_cast<void*>(GetProcAddress(library, "winampGetInModule2")));
        In_Module* module = get ? get() : nullptr;
        if (module) {
            module->Init();
            module->IsOurFile("udp://234.1.1.2:10201/");
        }
        // A thread that has not entered an apartment can still choose one.
        afterLoad = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        if (SUCCEEDED(afterLoad))
            CoUninitialize();
    });
    loader.join();
    ASSERT_NE(library, nullptr);
    EXPECT_EQ(afterLoad, S_OK) << std::hex << afterLoad;

    HRESULT own = E_FAIL, afterFree = E_FAIL;
    bool unloaded = false;
    std::thread unloader([&] {
        own = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        using GetModule = In_Module* (*)();
        auto get = reinterpret_cast<GetModule>(
            reinterpret_cast<void*>(GetProcAddress(library, "winampGetInModule2")));
        if (get && get())
            get()->Quit();
        FreeLibrary(library);
        unloaded = GetModuleHandleA(moduleName) == nullptr;
        // Still initialised: S_FALSE. Had the unload undone this thread's COM, S_OK.
        afterFree = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        if (SUCCEEDED(afterFree))
            CoUninitialize();
        if (SUCCEEDED(own))
            CoUninitialize();
    });
    unloader.join();
    ASSERT_EQ(own, S_OK);
    EXPECT_TRUE(unloaded) << "the module was freed, so its unload ran";
    EXPECT_EQ(afterFree, S_FALSE) << std::hex << afterFree;
}

} // namespace
