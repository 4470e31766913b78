// Why a reception did not open, as the filter's refusal tells it.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include "ReceptionConfig.h"

// The sentence for a failed open (hr) of config into text; "" for a success.
void DescribeOpenFailure(HRESULT hr, const ReceptionConfig& config, char* text, int size);
