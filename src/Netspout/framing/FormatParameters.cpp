// Scanning the parameters pair by pair.
#include "FormatParameters.h"

#include "HexDigit.h"

namespace {

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool IsSpace(char c) {
    return c == ' ' || c == '\t';
}

// Whether the n characters at text equal word, in any case.
bool SameWord(const char* text, int n, const char* word) {
    int i = 0;
    for (; i < n && word[i] != '\0'; ++i)
        if (Lower(text[i]) != Lower(word[i]))
            return false;
    return i == n && word[i] == '\0';
}

// Trims the spaces around the n characters at *text.
void Trim(const char** text, int* n) {
    while (*n > 0 && IsSpace(**text)) {
        ++*text;
        --*n;
    }
    while (*n > 0 && IsSpace((*text)[*n - 1]))
        --*n;
}

} // namespace

bool FormatParameters::Find(const char* key, const char** value, int* length) const {
    const char* at = text;
    while (*at != '\0') {
        const char* end = at;
        while (*end != '\0' && *end != ';')
            ++end;
        const char* equals = at;
        while (equals < end && *equals != '=')
            ++equals;
        const char* name = at;
        int nameLength = static_cast<int>(equals - at);
        Trim(&name, &nameLength);
        if (equals < end && SameWord(name, nameLength, key)) {
            const char* v = equals + 1;
            int n = static_cast<int>(end - v);
            Trim(&v, &n);
            *value = v;
            *length = n;
            return true;
        }
        at = *end == ';' ? end + 1 : end;
    }
    return false;
}

bool FormatParameters::Has(const char* key) const {
    const char* value = nullptr;
    int length = 0;
    return Find(key, &value, &length);
}

bool FormatParameters::Number(const char* key, int* value) const {
    const char* v = nullptr;
    int n = 0;
    if (!Find(key, &v, &n) || n < 1 || n > 9)
        return false;
    int read = 0;
    for (int i = 0; i < n; ++i) {
        if (v[i] < '0' || v[i] > '9')
            return false;
        read = read * 10 + (v[i] - '0');
    }
    *value = read;
    return true;
}

bool FormatParameters::Is(const char* key, const char* expected) const {
    const char* v = nullptr;
    int n = 0;
    return Find(key, &v, &n) && SameWord(v, n, expected);
}

int FormatParameters::HexBytes(const char* key, std::uint8_t* out, int size) const {
    const char* v = nullptr;
    int n = 0;
    if (!Find(key, &v, &n) || n % 2 != 0 || n / 2 > size)
        return -1;
    for (int i = 0; i < n; i += 2) {
        const int high = HexDigit(v[i]), low = HexDigit(v[i + 1]);
        if (high < 0 || low < 0)
            return -1;
        out[i / 2] = static_cast<std::uint8_t>(high << 4 | low);
    }
    return n / 2;
}
