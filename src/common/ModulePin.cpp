// Linked into each filter module: the module pins itself in its process when it loads, so
// FreeLibrary never unloads it. The posix thread runtime that the compiler links in takes a
// thread-local storage slot at each load and never gives it back; a host that loads and
// unloads a module over and over (COM unloading idle filters, a player reloading its plug-in)
// would run out of slots after about a thousand loads. Pinned, a module loads once.
#include <windows.h>

namespace {

struct PinModule {
    PinModule() {
        HMODULE self = nullptr;
        GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                           reinterpret_cast<LPCWSTR>(this), &self);
    }
};

// Constructed while the module attaches, before any of its entries can be called.
PinModule pin;

} // namespace
