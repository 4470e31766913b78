// The wait for a source to detect its stream, shared by every caller that must not go on
// before the stream's format is known.
#pragma once

#include "IDatagramSource.h"

// Asks source 202 times, 10 ms apart (about 2 s), whether it has detected its stream; true as
// soon as it has. No lock may be held: the reception takes the source's state lock to set the
// detected type.
bool WaitForStreamDetection(IDatagramSource* source);
