// A fixture file that a script wrote at build time, read whole.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

inline std::vector<std::uint8_t> ReadFixtureFile(const std::string& dir, const std::string& name) {
    std::ifstream file(dir + "/" + name, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                                    std::istreambuf_iterator<char>());
    // A missing fixture fails the test: it never passes on nothing.
    EXPECT_FALSE(bytes.empty()) << "no fixture " << name;
    return bytes;
}
