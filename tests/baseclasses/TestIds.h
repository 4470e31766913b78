// Class identifiers of the test filters, used only by these tests (never the real filters').
#pragma once

#include <windows.h>

// {C7DC5A8E-5130-4147-9199-E7D36BF4464C}
const CLSID CLSID_TestPushSource = {
    0xc7dc5a8e, 0x5130, 0x4147, {0x91, 0x99, 0xe7, 0xd3, 0x6b, 0xf4, 0x46, 0x4c}};
// {752B6BBB-7345-43CC-8707-BAD2A7D6E3BC}
const CLSID CLSID_ConfigurableRenderer = {
    0x752b6bbb, 0x7345, 0x43cc, {0x87, 0x07, 0xba, 0xd2, 0xa7, 0xd6, 0xe3, 0xbc}};
