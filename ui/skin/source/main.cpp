// Draws every picture of the skin into the folder given as the only argument.
#include <cstdio>
#include <string>

#include "Artwork.h"
#include "Formats.h"

// Returns 2 for wrong usage, 1 when a strip cannot be encoded within its size, and 0 otherwise.
int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <skin folder>\n", argv[0]);
        return 2;
    }
    const std::string folder = std::string(argv[1]) + "/";

    writeFile(folder + "program.ico", encodeIco(drawProgramIcon()));
    for (const ButtonPicture& button : drawButtons())
        writeFile(folder + button.name + ".ico", encodeIco({button.image}));

    // Each strip has a fixed pixel size and an exact file size in bytes, which encodeJpeg must
    // meet.
    struct Strip {
        const char* name;
        int width, height;
        std::size_t bytes;
        std::vector<Pixel> (*draw)(int, int);
    };
    for (const Strip& strip :
         {Strip{"sky_upper.jpg", 345, 61, 4177, drawUpperSky}, Strip{"sky_lower.jpg", 351, 58, 5615, drawLowerSky}}) {
        const auto jpeg = encodeJpeg(strip.width, strip.height, strip.draw(strip.width, strip.height), strip.bytes);
        // An empty result means even the lowest quality was too big. The icons, and any strip
        // before this one, have been handed to writeFile by then.
        if (jpeg.empty()) {
            std::fprintf(stderr, "%s does not fit in %zu bytes\n", strip.name, strip.bytes);
            return 1;
        }
        writeFile(folder + strip.name, jpeg);
    }
    return 0;
}
