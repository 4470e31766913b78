/*
 * Compares the address of an access violation with the ranges that Watch stored. The handler
 * learns the running case from one shared pointer, set by Scope and cleared at its end, so scopes
 * must not nest.
 */
#include "FaultReport.h"

#include <windows.h>

#include <cstdint>
#include <cstdio>

namespace {

struct Range {
    const char* name;
    std::uintptr_t begin, end;
};

Range ranges[4];
int rangeCount = 0;
const FaultContext* current = nullptr;
PVOID handler = nullptr;

LONG CALLBACK OnException(EXCEPTION_POINTERS* pointers) {
    const EXCEPTION_RECORD* record = pointers->ExceptionRecord;
    if (!current || record->ExceptionCode != EXCEPTION_ACCESS_VIOLATION ||
        record->NumberParameters < 2)
        return EXCEPTION_CONTINUE_SEARCH;
    // Element 0 tells a write from a read; element 1 is the address touched.
    const std::uintptr_t at = record->ExceptionInformation[1];
    for (int i = 0; i < rangeCount; ++i) {
        if (at < ranges[i].begin || at >= ranges[i].end)
            continue;
        // The guard's first byte counts as byte 0.
        fprintf(stderr,
                "FAULT: %s %s byte %u past the end of the %s, case %d of shape \"%s\" "
                "(address of %u characters)\n",
                current->entry, record->ExceptionInformation[0] ? "wrote" : "read",
                unsigned(at - ranges[i].begin), ranges[i].name, current->index,
                current->shape ? current->shape : "?", unsigned(current->length));
        // TerminateProcess flushes no C runtime buffers.
        fflush(stderr);
        TerminateProcess(GetCurrentProcess(), 3);
    }
    return EXCEPTION_CONTINUE_SEARCH;
}

} // namespace

namespace FaultReport {

void Watch(const char* name, const char* begin, const char* end) {
    // Vectored handlers run before frame-based ones.
    if (!handler)
        handler = AddVectoredExceptionHandler(1, OnException);
    if (rangeCount < int(sizeof ranges / sizeof ranges[0]))
        ranges[rangeCount++] = {name, reinterpret_cast<std::uintptr_t>(begin),
                                reinterpret_cast<std::uintptr_t>(end)};
}

Scope::Scope(const FaultContext& context) {
    // Kept by address, not copied: the caller changes entry between calls, and a report shows the
    // latest.
    current = &context;
}

Scope::~Scope() {
    current = nullptr;
}

} // namespace FaultReport
