// A format's parameters as an SDP's a=fmtp writes them: key=value pairs separated by ';', keys
// in any case, spaces around either allowed ("profile-level-id=1;mode=AAC-hbr; config=1210").
// Looked up by key in the text as written (SessionDescription keeps it per media line).
#pragma once

#include <cstdint>

class FormatParameters {
public:
    // text: a terminated string, held (not copied) while the object is used.
    explicit FormatParameters(const char* text) : text(text ? text : "") {}

    // The value of key, without the spaces around it; false when the key is not there. A key
    // given twice is read at its first.
    bool Find(const char* key, const char** value, int* length) const;
    bool Has(const char* key) const;
    // The value as a decimal number of up to nine digits; false when absent or not one.
    bool Number(const char* key, int* value) const;
    // Whether the value equals expected, in any case.
    bool Is(const char* key, const char* expected) const;
    // The value as hexadecimal bytes into out (size bytes): their count, or -1 when absent,
    // of an odd count of digits, not hexadecimal or longer than size.
    int HexBytes(const char* key, std::uint8_t* out, int size) const;

private:
    const char* text;
};
