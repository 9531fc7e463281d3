/*
 * Cubes a clamped volume into a gain: 50 gives 0.125, which is 4096 in Q15.
 */
#include "platform/media/VolumeCurve.h"

#include <algorithm>
#include <cmath>

double gainForVolume(int volume)
{
    const double v = std::clamp(volume, 0, 100) / 100.0;
    return v * v * v;
}

int gainQ15ForVolume(int volume)
{
    return static_cast<int>(std::lround(gainForVolume(volume) * 32768.0));
}
