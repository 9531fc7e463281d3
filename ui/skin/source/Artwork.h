#pragma once

#include <string>
#include <vector>

#include "Canvas.h"
#include "Formats.h"

struct ButtonPicture {
    std::string name; // file name without ".ico"
    IconImage image;
};

// The fourteen button pictures, normal and hover for each button.
std::vector<ButtonPicture> drawButtons();

// The program icon's images, largest first.
std::vector<IconImage> drawProgramIcon();

// The sky strips behind the song name and the play mode.
std::vector<Pixel> drawUpperSky(int width, int height);
std::vector<Pixel> drawLowerSky(int width, int height);
