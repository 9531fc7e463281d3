#pragma once

#include "platform/media/HeardAccount.h"

#include <cstdint>

// A PulseAudio server's timing answer as the account takes it. PipeWire's
// sink, once a stream ran dry, keeps less than one of its periods of it
// queued (some 200 frames), which it sounds no sooner than more comes: all
// it would take has been taken, so the answer counts it as taken.
inline StreamTiming fromPulseAnswer(StreamTiming answer, int64_t writtenInRun, long rate)
{
    constexpr int64_t kRemnantUs = 50000; // the most such a sink leaves queued
    if (!answer.playing && answer.queued > 0 && answer.queued < writtenInRun &&
        answer.queued <= kRemnantUs * rate / 1000000)
        answer.queued = 0;
    return answer;
}
