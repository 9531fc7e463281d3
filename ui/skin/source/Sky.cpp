#include <algorithm>
#include <cmath>

#include "Artwork.h"
#include "Shapes.h"

namespace {

constexpr int Samples = 4;

struct Blob {
    double x, y, r;
};

// A cumulus cloud: round puffs on a flat base, lit from above, its edge
// fading over a pixel or so. Distances to the outline decide the edge, so
// the puffs merge into one body rather than showing as separate balls.
void drawCloud(Canvas& c, const std::vector<Blob>& puffs, double base, double opacity)
{
    double top = base, left = 1e9, right = -1e9;
    for (const Blob& b : puffs) {
        top = std::min(top, b.y - b.r);
        left = std::min(left, b.x - b.r);
        right = std::max(right, b.x + b.r);
    }
    const auto distance = [puffs, base](double x, double y) {
        double d = 1e9;
        for (const Blob& b : puffs)
            d = std::min(d, std::hypot(x - b.x, y - b.y) - b.r);
        return std::max(d, y - base);
    };
    constexpr double Soft = 1.6;
    c.fill(box(left - Soft, top - Soft, right + Soft, base + Soft), [=](double x, double y) {
        const double d = distance(x, y);
        const double height = (y - top) / (base - top);
        Rgba colour = mix(rgb(0xFFFFFF), rgb(0xC8DCEE), height * height);
        // A little shade just inside the outline gives the puffs their roundness.
        colour = mix(colour, rgb(0xB9D2EA), std::clamp(1 + d / 2.5, 0.0, 1.0) * 0.35 * height);
        colour.a = opacity * std::clamp(0.5 - d / Soft, 0.0, 1.0);
        return colour;
    });
}

void drawSun(Canvas& c, double x, double y, double r)
{
    c.fill(disc(x, y, r * 3.2), [=](double px, double py) {
        const double d = std::hypot(px - x, py - y) / (r * 3.2);
        // Faint rays turning with the angle, on a glow that fades outwards.
        const double rays = 0.5 + 0.5 * std::cos(12 * std::atan2(py - y, px - x));
        return rgb(0xFFF3B8, (0.45 + 0.25 * rays) * (1 - d) * (1 - d));
    });
    c.fill(disc(x, y, r + 0.8), rgb(0xFFE680, 0.6));
    c.fill(disc(x, y, r), radial({x - r * 0.35, y - r * 0.35}, r * 1.3, rgb(0xFFFCE6), rgb(0xFFB627)));
}

// A soap bubble: a clear tint, a brighter rim, and a glint at the upper left.
void drawBubble(Canvas& c, double x, double y, double r)
{
    c.fill(disc(x, y, r), rgb(0xFFFFFF, 0.18));
    c.fill(ring(x, y, r * 0.78, r), [=](double px, double py) {
        const double lit = 0.5 + 0.5 * ((x - px) + (y - py)) / (2 * r);
        return rgb(0xFFFFFF, 0.35 + 0.55 * lit);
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
        drawSun(c, 236, 10, 7);
        drawCloud(c, {{22, 22, 6}, {33, 17, 8}, {46, 19, 7}, {57, 23, 5}}, 26, 0.85);
        drawCloud(c, {{122, 12, 4}, {130, 9, 5.5}, {139, 12, 4}}, 14, 0.6);
        drawCloud(c, {{196, 24, 5}, {207, 19, 7.5}, {219, 22, 6}, {229, 25, 4.5}}, 27, 0.8);
        drawCloud(c, {{70, 50, 9}, {86, 44, 12}, {102, 49, 8}}, 55, 0.9);
        drawCloud(c, {{290, 42, 9}, {305, 37, 11}, {320, 44, 8}}, 50, 0.9);
        for (const Blob& b : std::vector<Blob>{
                 {88, 9, 4}, {99, 18, 2.6}, {164, 7, 3.2}, {174, 16, 2.2}, {268, 8, 3}, {300, 18, 4.5}, {150, 40, 5}})
            drawBubble(c, b.x, b.y, b.r);
    });
}

std::vector<Pixel> drawLowerSky(int width, int height)
{
    return sky(width, height, [](Canvas& c) {
        drawSun(c, 158, 9, 6.5);
        drawCloud(c, {{128, 23, 6}, {140, 18, 8.5}, {154, 21, 7}, {166, 24, 5}}, 27, 0.9);
        drawCloud(c, {{10, 24, 5}, {21, 20, 7}, {33, 23, 5}}, 27, 0.7);
        drawCloud(c, {{238, 7, 3.5}, {246, 5, 5}, {255, 8, 3.5}}, 10, 0.6);
        drawCloud(c, {{40, 46, 10}, {60, 40, 13}, {80, 47, 9}}, 52, 0.9);
        drawCloud(c, {{250, 45, 10}, {270, 40, 12}, {292, 46, 9}}, 52, 0.9);
        for (const Blob& b : std::vector<Blob>{{100, 10, 3.8},
                                               {110, 18, 2.4},
                                               {190, 13, 3.4},
                                               {201, 6, 2.4},
                                               {214, 19, 2},
                                               {300, 20, 5},
                                               {330, 40, 4}})
            drawBubble(c, b.x, b.y, b.r);
    });
}
