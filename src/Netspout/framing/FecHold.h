// How long the reorder window may hold the stream back for Pro-MPEG FEC to repair it, and which
// lines can repair within that: a hold keeps every packet behind a gap from the queue, so it
// must end while the queue still plays what it holds (the latency, less a reserve for the
// stream's own bursts). A line whose FEC packets come later than that after their first packet
// repairs nothing.
#pragma once

#include <cstdint>

// Absent: no FEC packet came; None: they come, but too late for the latency.
enum class FecRepair { Absent, None, Rows, Columns, RowsAndColumns };

struct FecHoldChoice {
    FecRepair repair;
    // 0: FEC asks for no hold of its own.
    std::uint32_t holdMs;
};

// What a hold leaves of the latency to the queue.
constexpr std::uint32_t FecQueueReserveMs = 200;

// What a hold adds to the longest wait measured: FEC packets come a little later at times.
constexpr std::uint32_t FecWaitMarginMs = 100;

// rowWaitMs, columnWaitMs: FecMatrix::WaitMs of each line, for the lines whose FEC comes.
FecHoldChoice ChooseFecHold(bool rows, std::uint32_t rowWaitMs, bool columns,
                            std::uint32_t columnWaitMs, std::uint32_t latencyMs);
