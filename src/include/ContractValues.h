// Values that the modules, the player host and the tests must agree on, written once.
#pragma once

namespace Contract {

// The server text handed to the source, terminator included: at most 259 characters.
inline constexpr int serverTextSize = 260;
// The largest media sample the source delivers: a datagram (up to 65,507 bytes) is cut into
// packets of at most this size.
inline constexpr int sampleSize = 1024;
// The port of an address that names none, and of the source before SetServer.
inline constexpr int defaultPort = 10201;
// The volume that asks the player's output to keep its current volume.
inline constexpr int keepCurrentVolume = -666;
// The jitter reserve the source gathers before it plays (and again after it ran dry), in
// milliseconds: the range a latency may be asked in, and the reserve when none is asked.
inline constexpr int minLatencyMs = 200;
inline constexpr int maxLatencyMs = 6000;
inline constexpr int defaultLatencyMs = 3000;

} // namespace Contract
