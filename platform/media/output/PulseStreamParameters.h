#pragma once

#include <cstdint>

// The one playback stream the pulse output makes, as the server is asked
// for it; the tracer that records the servers' timing traces makes its
// stream with the same numbers, so the traces say what the output sees.
namespace PulseStreamParameters {

// The server holds two seconds ahead and asks for more a quarter of that at
// a time, so both sleep long; a switch flushes it and costs nothing heard.
inline constexpr uint64_t kBufferUs = 2000000;
inline constexpr uint64_t kRequestUs = 500000;
// Playback starts as soon as this much is written after a start or flush.
inline constexpr uint64_t kPrebufUs = 20000;
// While a stream plays, the server is asked for its timing this often. A
// server that goes away may stop playing a while before its connection
// closes; what it played is counted only up to its last answer, so at
// most this much is heard again when it is back.
inline constexpr int kTimingMs = 200;

} // namespace PulseStreamParameters
