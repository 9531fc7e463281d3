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
Paint sheen(double cx, double cy, double angleDegrees, Rgba colour)
{
    return [=](double x, double y) {
        const double a = std::atan2(y - cy, x - cx) - angleDegrees * Pi / 180;
        const double band = std::pow(std::max(0.0, std::cos(2 * a)), 6);
        Rgba c = colour;
        c.a *= band;
        return c;
    };
}

IconImage drawIcon(int size)
{
    const double s = size / 128.0, m = size / 2.0;
    // Small images get thicker strokes than a plain scale-down would give, so
    // the letters stay legible.
    const double minStroke = size <= 16 ? 1.6 : 1.0;
    const auto scaled = [&](double v) { return std::max(v * s, minStroke); };
    Canvas c(size, size, size >= 64 ? 6 : 12);
    const double r = m - std::max(1.0 * s, 0.3);
    const double hole = size <= 16 ? 1.1 : 8 * s;
    const Shape body = without(disc(m, m, r), disc(m, m, hole));

    c.fill(body, rgb(0x17601F));
    c.fill(without(disc(m, m, r - scaled(2.5)), disc(m, m, hole + scaled(1.5))),
           radial({m * 0.8, m * 0.7}, r * 1.3, rgb(0x9BEA7E), rgb(0x23913A)));
    c.fill(without(disc(m, m, r - scaled(2.5)), disc(m, m, hole)), sheen(m, m, 45, rgb(0xF4FFE8, 0.55)));
    if (size >= 32) {
        // Faint tracks between the hub and the rim.
        for (double t = 30; t < 60; t += 6)
            c.fill(ring(m, m, t * s, t * s + 0.6 * s), rgb(0x0E5A1A, 0.12));
    }
    c.fill(ring(m, m, hole, hole + scaled(10)), rgb(0xE6F7E0, 0.55));
    c.fill(ring(m, m, hole, hole + scaled(2)), rgb(0x6F8F70, 0.8));

    const double top = m - 23 * s, bottom = m + 23 * s;
    const double stroke = scaled(10);
    const Shape letters = either({letterC(m - 40 * s, top, m - 8 * s, bottom, stroke),
                                  letterD(m + 8 * s, top, m + 40 * s, bottom, stroke)});
    const double outline = std::max(3 * s, 0.7);
    const auto grown = [&](const Shape& shape) {
        return [=](double x, double y) {
            for (int i = 0; i < 8; ++i) {
                const double a = i * Pi / 4;
                if (shape(x + outline * std::cos(a), y + outline * std::sin(a)))
                    return true;
            }
            return shape(x, y);
        };
    };
    c.fill(grown(letters), rgb(0x0B4A16, 0.85));
    c.fill(letters, linear({0, top}, rgb(0xFFFFFF), {0, bottom}, rgb(0xDDF5D2)));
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
