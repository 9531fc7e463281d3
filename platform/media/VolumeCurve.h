#pragma once

// The gain for a volume of 0 to 100: 100 is unity, 0 is silence. The ear
// hears loudness roughly logarithmically, so a linear gain would put almost
// all of the change at the bottom of the bar; the cube spreads it evenly
// (about -18 dB at half, -60 dB at a tenth).
double gainForVolume(int volume);

// The same gain as a Q15 factor for 16-bit samples (32768 is unity).
int gainQ15ForVolume(int volume);
