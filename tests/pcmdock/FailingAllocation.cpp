// Replaces the non-throwing operator new of the test binary. The storage comes from malloc,
// as the runtime's own operator new does, so the runtime's operator delete frees it.
#include "FailingAllocation.h"

#include <cstdlib>
#include <new>

namespace {
volatile long countdown = 0;
volatile long count = 0;

void* Allocate(std::size_t size) {
    ++count;
    if (countdown > 0 && --countdown == 0)
        return nullptr;
    return std::malloc(size ? size : 1);
}
} // namespace

void failing_allocation::FailNth(int n) {
    count = 0;
    countdown = n;
}

int failing_allocation::Count() {
    return static_cast<int>(count);
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return Allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return Allocate(size);
}
