// The hold that FEC repair asks for, within the latency.
#include "FecHold.h"

FecHoldChoice ChooseFecHold(bool rows, std::uint32_t rowWaitMs, bool columns,
                            std::uint32_t columnWaitMs, std::uint32_t latencyMs) {
    if (!rows && !columns)
        return {FecRepair::Absent, 0};
    const std::uint32_t room = latencyMs > FecQueueReserveMs ? latencyMs - FecQueueReserveMs : 0;
    const bool rowsFit = rows && rowWaitMs <= room;
    const bool columnsFit = columns && columnWaitMs <= room;
    if (!rowsFit && !columnsFit)
        return {FecRepair::None, 0};
    const FecRepair repair = rowsFit && columnsFit ? FecRepair::RowsAndColumns
                             : rowsFit             ? FecRepair::Rows
                                                   : FecRepair::Columns;
    // Long enough for the slowest line that comes, within the room: a column whose FEC comes
    // sooner than the worst one still repairs when the worst does not fit.
    std::uint32_t longest = 0;
    if (rows && rowWaitMs > longest)
        longest = rowWaitMs;
    if (columns && columnWaitMs > longest)
        longest = columnWaitMs;
    const std::uint32_t wanted = longest + FecWaitMarginMs;
    return {repair, wanted < room ? wanted : room};
}
