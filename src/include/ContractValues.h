// Values that the modules, the player host and the tests must agree on, written once.
#pragma once

namespace Contract {

// The server text handed to the source, terminator included: at most 259 characters.
inline constexpr int serverTextSize = 260;
// The largest datagram payload, and so the largest media sample the source delivers.
inline constexpr int sampleSize = 1024;
// The port of an address that names none, and of the source before SetServer.
inline constexpr int defaultPort = 10201;
// The volume that asks the player's output to keep its current volume.
inline constexpr int keepCurrentVolume = -666;

} // namespace Contract
