// pageview.exe [--seconds N] [--page I]: creates the registered network source filter and opens the
// platform's property frame on it with the pages the filter names (with --page only the I-th
// of them, from 0). With --seconds the frame closes by itself N seconds after it appeared (and
// "ready" is printed when it appears).
#include "ComPtr.h"
#include "FrameCloser.h"
#include "IDatagramSource.h"
#include "OptionTable.h"
#include "TaskMemory.h"

#include <windows.h>
#include <objbase.h>
#include <ocidl.h>
#include <olectl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Opens the frame on a new filter with its pages (or only the page-th); answers the exit code.
// Everything it holds is released before the caller leaves COM.
int ShowPages(int seconds, int page) {
    ComPtr<IUnknown> filter;
    if (FAILED(CoCreateInstance(CLSID_DatagramSourceFilter, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IUnknown, filter.PutVoid()))) {
        fprintf(stderr, "pageview: the source filter is not registered (regsvr32 Netspout.ax)\n");
        return 1;
    }
    ComPtr<ISpecifyPropertyPages> namedPages;
    CAUUID pages = {};
    if (FAILED(namedPages.QueryFrom(filter.Get(), IID_ISpecifyPropertyPages)) ||
        FAILED(namedPages->GetPages(&pages))) {
        fprintf(stderr, "pageview: the filter names no property pages\n");
        return 1;
    }
    const TaskMemory<GUID> pageArray(pages.pElems);
    if (page >= static_cast<int>(pages.cElems)) {
        fprintf(stderr, "pageview: the filter names %lu pages\n", pages.cElems);
        return 1;
    }
    std::unique_ptr<FrameCloser> closer;
    if (seconds > 0)
        closer = std::make_unique<FrameCloser>(seconds);
    IUnknown* objects[] = {filter.Get()};
    const ULONG count = page < 0 ? pages.cElems : 1;
    CLSID* shown = page < 0 ? pageArray.Get() : pageArray.Get() + page;
    HRESULT hr = OleCreatePropertyFrame(nullptr, 0, 0, L"Korvane Netspout", 1, objects, count,
                                        shown, 0, 0, nullptr);
    if (FAILED(hr)) {
        fprintf(stderr, "pageview: the property frame failed (0x%08lx)\n", hr);
        return 1;
    }
    return 0;
}

// The table fills seconds and page; the usage and the help are read from a table on defaults.
OptionTable PageviewTable(int& seconds, int& page) {
    auto whole = [](const char* name, long low, long high, int& into) {
        return [name, low, high, &into](const std::string& text, std::string& error) {
            if (ParseWhole(text, low, high, into))
                return true;
            error = std::string(name) + " must be " + std::to_string(low) + " to " +
                    std::to_string(high) + ", not " + text;
            return false;
        };
    };
    return OptionTable(
        "pageview.exe",
        "Opens the platform's property frame on the registered network source filter.", {},
        {{"--seconds",
          "N",
          "close the frame N seconds after it appeared (prints \"ready\")",
          whole("--seconds", 1, 3600, seconds),
          {}},
         {"--page",
          "I",
          "show only the I-th page the filter names, from 0 (default: all)",
          whole("--page", 0, 63, page),
          {}}});
}

} // namespace

int main(int argc, char** argv) {
    int seconds = 0;
    int page = -1;
    const OptionTable table = PageviewTable(seconds, page);
    std::vector<std::string> given;
    bool help = false;
    std::string error;
    if (!table.Parse(argc, argv, given, help, error)) {
        fprintf(stderr, "pageview: %s\n%s", error.c_str(), table.Usage().c_str());
        return 2;
    }
    if (help) {
        printf("%s", table.Help().c_str());
        return 0;
    }

    CoInitialize(nullptr);
    const int result = ShowPages(seconds, page);
    CoUninitialize();
    return result;
}
