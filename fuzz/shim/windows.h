// The few Windows types that the byte-level code uses, for building it natively under the
// fuzzers and in the native tests.
#pragma once

#include <cstdint>

typedef std::uint8_t BYTE;
typedef std::uint16_t WORD;
typedef std::uint32_t DWORD;
