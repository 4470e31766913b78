// The generated addresses: a table of shapes, each making its cases from a seeded generator,
// so that a failing case can be made again from its shape, index and seed.
#pragma once

#include <random>
#include <string>
#include <vector>

// The longest address generated, terminator not counted.
inline constexpr std::size_t maxGeneratedLength = 4096;

struct AddressShape {
    const char* name;
    int count;
    std::string (*make)(std::mt19937& random, int index);
};

// The shapes; their counts add up to 100,000.
const std::vector<AddressShape>& AddressShapes();
