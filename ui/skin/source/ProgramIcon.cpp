#include <algorithm>
#include <cmath>

#include "Artwork.h"
#include "Shapes.h"

namespace {

constexpr double Pi = 3.14159265358979323846;

// The letter C: an oval ring open to the right.
Shape letterC(double left, double top, double right, double bottom, double stroke)
{
    const double cx = (left + right) / 2, cy = (top + bottom) / 2;
    const double rx = (right - left) / 2, ry = (bottom - top) / 2;
    return [=](double x, double y) {
        const double dx = x - cx, dy = y - cy;
        const bool outer = (dx * dx) / (rx * rx) + (dy * dy) / (ry * ry) <= 1;
        const double ix = rx - stroke, iy = ry - stroke;
        const bool inner = (dx * dx) / (ix * ix) + (dy * dy) / (iy * iy) < 1;
        const bool opening = dx > 0 && std::abs(dy) < dx * std::tan(38 * Pi / 180) * (ry / rx);
        return outer && !inner && !opening;
    };
}

// The letter D: an upright bar and a bow, drawn as a box rounded on the right.
Shape letterD(double left, double top, double right, double bottom, double stroke)
{
    const auto dShape = [](double l, double t, double r, double b) {
        const double ry = (b - t) / 2, rx = std::min(ry, r - l), bowX = r - rx, cy = (t + b) / 2;
        return [=](double x, double y) {
            if (y < t || y > b || x < l || x > r)
                return false;
            if (x <= bowX)
                return true;
            const double dx = (x - bowX) / rx, dy = (y - cy) / ry;
            return dx * dx + dy * dy <= 1;
        };
    };
    const auto outer = dShape(left, top, right, bottom);
    const auto inner = dShape(left + stroke, top + stroke, right - stroke, bottom - stroke);
    return [=](double x, double y) { return outer(x, y) && !inner(x, y); };
}

// Two bright bands across the disc, as light catches the tracks of a real one.
Paint sheen(double cx, double cy, double angleDegrees, Rgba colour, double sharpness)
{
    return [=](double x, double y) {
        const double a = std::atan2(y - cy, x - cx) - angleDegrees * Pi / 180;
        const double band = std::pow(std::max(0.0, std::cos(2 * a)), sharpness);
        Rgba c = colour;
        c.a *= band;
        return c;
    };
}

// Where the letters go, in pixels of the image. The small images get their
// own, larger letters with thicker strokes: scaled down from the big image
// they would be a blur.
struct Lettering {
    double halfHeight, outer, inner, stroke, outline;
};

Lettering letteringFor(int size)
{
    const double s = size / 128.0;
    if (size <= 16)
        return {4.4, 6.7, 0.5, 1.6, 0.0};
    if (size <= 32)
        return {7.2, 12.6, 1.5, 2.9, 0.9};
    return {23 * s, 40 * s, 8 * s, 10 * s, 3 * s};
}

IconImage drawIcon(int size)
{
    const double s = size / 128.0, m = size / 2.0;
    const bool small = size <= 16;
    Canvas c(size, size, size >= 64 ? 6 : 12);
    const double r = m - std::max(1.0 * s, 0.3);
    const double rim = std::max(2.5 * s, 0.9);
    const double hole = small ? 0.0 : std::max(8 * s, 1.6);
    const double hub = hole + std::max(10 * s, 1.5);

    c.fill(without(disc(m, m, r), disc(m, m, hole)), rgb(0x145A1C));
    c.fill(without(disc(m, m, r - rim), disc(m, m, hole)),
           small ? radial({m * 0.8, m * 0.7}, r * 1.3, rgb(0x4FB848), rgb(0x146A24))
                 : radial({m * 0.8, m * 0.7}, r * 1.3, rgb(0x9BEA7E), rgb(0x23913A)));
    c.fill(without(disc(m, m, r - rim), disc(m, m, hub)), sheen(m, m, 45, rgb(0xF7FFD8, 0.6), 6));
    c.fill(without(disc(m, m, r - rim), disc(m, m, hub)), sheen(m, m, 0, rgb(0xC8FFF0, 0.35), 14));
    if (size >= 48) {
        // Faint tracks between the hub and the rim.
        for (double t = 28; t < 60; t += 5)
            c.fill(ring(m, m, t * s, t * s + 0.7 * s), rgb(0x0E5A1A, 0.1));
    }
    if (!small) {
        c.fill(ring(m, m, hole, hub), rgb(0xE6F7E0, 0.55));
        c.fill(ring(m, m, hole, hole + std::max(2 * s, 0.6)), rgb(0x5F8560, 0.8));
    }

    const Lettering l = letteringFor(size);
    const double top = m - l.halfHeight, bottom = m + l.halfHeight;
    const Shape letters = either({letterC(m - l.outer, top, m - l.inner, bottom, l.stroke),
                                  letterD(m + l.inner, top, m + l.outer, bottom, l.stroke)});
    if (l.outline > 0)
        c.fill(grown(letters, l.outline), rgb(0x0B4A16, 0.85));
    c.fill(letters, linear({0, top}, rgb(0xFFFFFF), {0, bottom}, rgb(0xE2F7D8)));
    return {size, 32, c.pixels()};
}

} // namespace

std::vector<IconImage> drawProgramIcon()
{
    std::vector<IconImage> images;
    for (int size : {128, 64, 48, 32, 16})
        images.push_back(drawIcon(size));
    return images;
}
