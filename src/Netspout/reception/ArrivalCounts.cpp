// The counts copied between the worker and the status calls.
#include "ArrivalCounts.h"

void ArrivalCounts::Note(const DatagramCounts& counts) {
    lost = counts.lost;
    reordered = counts.reordered;
    duplicates = counts.duplicates;
    recovered = counts.recovered;
    jitterMicroseconds = counts.hasJitter ? counts.jitterMicroseconds : -1;
    counted = counts.counted;
}

void ArrivalCounts::CopyTo(ReceptionCounts* counts) const {
    counts->counted = counted ? 1 : 0;
    counts->lost = lost;
    counts->reordered = reordered;
    counts->duplicates = duplicates;
    counts->recovered = recovered;
    counts->jitterMicroseconds = jitterMicroseconds;
}
