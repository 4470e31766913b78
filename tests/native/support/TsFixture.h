// The transport stream fixtures that make-ts-fixtures and make-vlc-ts-fixture write at build
// time (TS_FIXTURE_DIR), read whole.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

inline std::vector<std::uint8_t> ReadFixture(const std::string& name) {
    std::ifstream file(std::string(TS_FIXTURE_DIR) + "/" + name, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                                    std::istreambuf_iterator<char>());
    // A missing fixture fails the test: it never passes on nothing.
    EXPECT_FALSE(bytes.empty()) << "no fixture " << name;
    return bytes;
}
