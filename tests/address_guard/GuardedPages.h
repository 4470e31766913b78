// Read-write pages followed by one PAGE_NOACCESS page: a read or write one byte past the end
// of what is placed at the end faults at once instead of passing unseen.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>

class GuardedPages {
public:
    explicit GuardedPages(std::size_t usablePages);
    ~GuardedPages();
    GuardedPages(const GuardedPages&) = delete;
    GuardedPages& operator=(const GuardedPages&) = delete;

    // False when the pages could not be reserved or the guard could not be set.
    bool Valid() const { return guarded; }
    std::size_t UsableSize() const { return usable; }
    // The first byte of the guard page.
    char* End() const { return base + usable; }
    const char* GuardBegin() const { return End(); }
    const char* GuardEnd() const { return End() + pageSize; }
    // Copies text so that its terminator is the last accessible byte; null when it does not fit.
    const char* PlaceAtEnd(const std::string& text);

private:
    char* base = nullptr;
    std::size_t pageSize = 0;
    std::size_t usable = 0;
    bool guarded = false;
};
