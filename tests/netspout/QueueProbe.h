// White-box access to the output pin's playout queue, for the tests and the receiver bench
// (the filter and the reception reach it only through the pin's calls).
#pragma once

#include "DatagramOutputPin.h"
#include "PlayoutQueue.h"

class QueueProbe {
public:
    static PlayoutQueue& Of(DatagramOutputPin& pin) { return pin.queue; }
};
