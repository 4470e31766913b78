// pageview [--seconds N] [--page I]: creates the registered network source filter and opens the
// platform's property frame on it with the pages the filter names (with --page only the I-th
// of them, from 0). With --seconds the frame closes by itself N seconds after it appeared (and
// "ready" is printed when it appears).
#include "ComPtr.h"
#include "FrameCloser.h"
#include "IDatagramSource.h"
#include "TaskMemory.h"

#include <windows.h>
#include <objbase.h>
#include <ocidl.h>
#include <olectl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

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

} // namespace

int main(int argc, char** argv) {
    int seconds = 0;
    int page = -1;
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) {
            seconds = atoi(argv[++i]);
        } else if (strcmp(argv[i], "--page") == 0 && i + 1 < argc) {
            page = atoi(argv[++i]);
        } else {
            fprintf(stderr, "usage: pageview [--seconds N] [--page I]\n");
            return 2;
        }
    }

    CoInitialize(nullptr);
    const int result = ShowPages(seconds, page);
    CoUninitialize();
    return result;
}
