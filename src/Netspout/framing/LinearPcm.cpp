#include "LinearPcm.h"

void L16ToLittleEndian(const std::uint8_t* in, int n, std::uint8_t* out) {
    for (int i = 0; i + 1 < n; i += 2) {
        const std::uint8_t high = in[i];
        out[i] = in[i + 1];
        out[i + 1] = high;
    }
}

void L24ToLittleEndian(const std::uint8_t* in, int n, std::uint8_t* out) {
    for (int i = 0; i + 2 < n; i += 3) {
        const std::uint8_t high = in[i];
        out[i + 1] = in[i + 1];
        out[i] = in[i + 2];
        out[i + 2] = high;
    }
}
