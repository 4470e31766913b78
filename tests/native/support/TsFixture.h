// The transport stream fixtures that make-ts-fixtures and make-vlc-ts-fixture write at build
// time (TS_FIXTURE_DIR), read whole.
#pragma once

#include "FixtureFile.h"

inline std::vector<std::uint8_t> ReadFixture(const std::string& name) {
    return ReadFixtureFile(TS_FIXTURE_DIR, name);
}
