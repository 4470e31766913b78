// An AAC program_config_element: the channel layout a stream names for itself when its
// channel configuration is 0, in its AudioSpecificConfig or in band. Read to count the
// channels and to be passed over.
#pragma once

#include "BitReader.h"

// Reads the element at the reader's position (behind its element id, where there is one);
// base is the bit position its byte alignment counts from. True with the channels (each channel
// pair two, low-frequency ones included) and the reader behind the element; false for an
// element cut short, or one that names no channel.
bool ReadAacProgramConfig(BitReader& reader, int base, int* channels);
