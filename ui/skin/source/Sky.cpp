#include <cmath>

#include "Artwork.h"
#include "Shapes.h"

namespace {

constexpr int Samples = 4;

struct Blob {
    double x, y, r;
};

// A cloud as a soft union of round puffs: the sum of their fields, faded in
// over a band so that its edge is fluffy rather than cut.
void drawCloud(Canvas& c, const std::vector<Blob>& puffs, double opacity)
{
    const auto field = [puffs](double x, double y) {
        double sum = 0;
        for (const Blob& b : puffs) {
            const double d2 = ((x - b.x) * (x - b.x) + (y - b.y) * (y - b.y)) / (b.r * b.r);
            sum += std::exp(-d2 * 1.6);
        }
        return sum;
    };
    double top = 1e9, bottom = -1e9;
    for (const Blob& b : puffs) {
        top = std::min(top, b.y - b.r);
        bottom = std::max(bottom, b.y + b.r);
    }
    c.fill([=](double x, double y) { return field(x, y) > 0.18; },
           [=](double x, double y) {
               const double f = field(x, y);
               Rgba colour = mix(rgb(0xFFFFFF), rgb(0xC9DDF0), (y - top) / (bottom - top) - 0.15);
               colour.a = opacity * std::min(1.0, (f - 0.18) / 0.5);
               return colour;
           });
}

void drawSun(Canvas& c, double x, double y, double r)
{
    c.fill(disc(x, y, r * 3), [=](double px, double py) {
        const double d = std::hypot(px - x, py - y) / (r * 3);
        return rgb(0xFFF6C8, 0.55 * (1 - d) * (1 - d));
    });
    c.fill(disc(x, y, r), radial({x - r * 0.3, y - r * 0.3}, r * 1.2, rgb(0xFFFBE0), rgb(0xFFC83A)));
}

// A soap bubble: a clear tint, a brighter rim, and a glint at the upper left.
void drawBubble(Canvas& c, double x, double y, double r)
{
    c.fill(disc(x, y, r), rgb(0xFFFFFF, 0.12));
    c.fill(ring(x, y, r * 0.78, r), [=](double px, double py) {
        const double lit = 0.5 + 0.5 * ((x - px) + (y - py)) / (2 * r);
        return rgb(0xFFFFFF, 0.25 + 0.5 * lit);
    });
    c.fill(disc(x - r * 0.38, y - r * 0.38, r * 0.22), rgb(0xFFFFFF, 0.9));
}

std::vector<Pixel> sky(int width, int height, const std::function<void(Canvas&)>& scenery)
{
    Canvas c(width, height, Samples);
    c.fill(box(0, 0, width, height), linear({0, 0}, rgb(0x5BAEEA), {0, double(height)}, rgb(0xD4EEFB)));
    scenery(c);
    return c.pixels();
}

} // namespace

std::vector<Pixel> drawUpperSky(int width, int height)
{
    return sky(width, height, [](Canvas& c) {
        drawSun(c, 238, 11, 8);
        drawCloud(c, {{20, 22, 9}, {34, 18, 11}, {50, 23, 8}, {62, 25, 6}}, 0.75);
        drawCloud(c, {{118, 14, 6}, {130, 11, 8}, {144, 15, 6}}, 0.6);
        drawCloud(c, {{190, 24, 8}, {206, 20, 10}, {222, 25, 8}, {250, 27, 9}, {266, 24, 7}}, 0.7);
        drawCloud(c, {{60, 48, 12}, {84, 44, 14}, {110, 50, 11}, {300, 40, 12}, {318, 46, 10}}, 0.85);
        drawBubble(c, 92, 10, 4.5);
        drawBubble(c, 103, 19, 3);
        drawBubble(c, 168, 8, 3.5);
        drawBubble(c, 178, 17, 2.5);
        drawBubble(c, 290, 12, 5);
        drawBubble(c, 330, 30, 4);
    });
}

std::vector<Pixel> drawLowerSky(int width, int height)
{
    return sky(width, height, [](Canvas& c) {
        drawSun(c, 160, 8, 7);
        drawCloud(c, {{120, 25, 8}, {138, 21, 10}, {158, 24, 9}, {176, 27, 7}}, 0.85);
        drawCloud(c, {{8, 26, 7}, {26, 24, 9}, {44, 27, 7}}, 0.7);
        drawCloud(c, {{236, 8, 5}, {248, 6, 6}, {260, 9, 5}}, 0.55);
        drawCloud(c, {{40, 48, 12}, {70, 45, 14}, {200, 46, 12}, {230, 50, 10}, {320, 44, 12}}, 0.9);
        drawBubble(c, 102, 9, 4);
        drawBubble(c, 112, 17, 2.5);
        drawBubble(c, 196, 12, 3.5);
        drawBubble(c, 207, 5, 2.5);
        drawBubble(c, 300, 18, 5);
    });
}
