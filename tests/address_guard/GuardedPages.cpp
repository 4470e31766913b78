/*
 * Allocates the usable pages and the guard as one block, so that they are adjacent, and sets each
 * text against the boundary.
 */
#include "GuardedPages.h"

#include <cstring>

GuardedPages::GuardedPages(std::size_t usablePages) {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    pageSize = info.dwPageSize;
    usable = usablePages * pageSize;
    base = static_cast<char*>(
        VirtualAlloc(nullptr, usable + pageSize, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    DWORD old = 0;
    guarded = base && VirtualProtect(End(), pageSize, PAGE_NOACCESS, &old);
}

GuardedPages::~GuardedPages() {
    if (base)
        VirtualFree(base, 0, MEM_RELEASE);
}

const char* GuardedPages::PlaceAtEnd(const std::string& text) {
    if (!guarded || text.size() + 1 > usable)
        return nullptr;
    // An empty text lands at End() - 1, the byte every later terminator also fills.
    char* at = End() - (text.size() + 1);
    std::memcpy(at, text.c_str(), text.size() + 1);
    return at;
}
