// The test binary's non-throwing operator new, which can be told to fail: the only way to see
// what the sink does when it cannot make its pin.
#pragma once

namespace failing_allocation {
// Fails the n-th non-throwing allocation from now (1: the next one); 0 fails none.
void FailNth(int n);
// Non-throwing allocations since the last FailNth.
int Count();
} // namespace failing_allocation
