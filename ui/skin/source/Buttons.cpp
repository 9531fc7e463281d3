#include <cmath>

#include "Artwork.h"
#include "Shapes.h"

namespace {

constexpr int Samples = 16;
constexpr double Pi = 3.14159265358979323846;

// Symbols on the blue discs are a hair off pure white: pure white pixels are
// holes in a button's shape, and a click on the symbol should still count.
const Rgba Glyph = rgb(0xFBFCFF);

IconImage finish(const Canvas& canvas, int bits)
{
    return {canvas.width(), bits, canvas.pixels()};
}

// The glossy disc that most buttons sit on: a dark rim, a body lit from the
// upper left, and a soft highlight across its top.
void drawDisc(Canvas& c, double size, Rgba light, Rgba dark, Rgba rim, double highlight = 0.5)
{
    const double m = size / 2, r = size / 2 - 0.4;
    c.fill(disc(m, m, r), solid(rim));
    c.fill(disc(m, m, r - 0.9), radial({m * 0.75, m * 0.6}, r * 1.35, light, dark));
    c.fill(ellipse(m, m * 0.58, r * 0.66, r * 0.4),
           linear({m, m * 0.18}, rgb(0xFFFFFF, highlight), {m, m}, rgb(0xFFFFFF, 0)));
}

// A soft drop shadow under a symbol lifts it off the disc.
void drawGlyph(Canvas& c, const Shape& shape)
{
    c.fill(moved(shape, 0, 0.7), rgb(0x06306E, 0.45));
    c.fill(shape, Glyph);
}

// The 18-pixel blue disc with a white symbol that most buttons are; the
// hover picture is the brighter disc.
IconImage blueButton(bool bright, const Shape& glyph)
{
    Canvas c(18, 18, Samples);
    if (bright)
        drawDisc(c, 18, rgb(0x8FD3FF), rgb(0x1C6FD8), rgb(0x0E4DA6));
    else
        drawDisc(c, 18, rgb(0x74BEF7), rgb(0x1559BE), rgb(0x0C418F));
    drawGlyph(c, glyph);
    return finish(c, 32);
}

Shape triangleRight(double left, double top, double bottom, double tip)
{
    return polygon({{left, top}, {tip, (top + bottom) / 2}, {left, bottom}});
}

Shape triangleLeft(double right, double top, double bottom, double tip)
{
    return polygon({{right, top}, {right, bottom}, {tip, (top + bottom) / 2}});
}

// The prohibition sign: a ring crossed from upper left to lower right.
Shape prohibition(double cx, double cy, double outer, double width)
{
    const double inner = outer - width, d = inner * std::sqrt(0.5);
    return either({ring(cx, cy, inner, outer),
                   both(disc(cx, cy, inner + 0.1), segment({cx - d, cy - d}, {cx + d, cy + d}, width))});
}

IconImage playNormal()
{
    Canvas c(24, 24, Samples);
    drawDisc(c, 24, rgb(0xD4F0FF), rgb(0x5DB0EC), rgb(0x2F86CF), 0.7);
    c.fill(moved(triangleRight(9.2, 6.6, 17.4, 17.6), 0, 0.7), rgb(0x0A2A60, 0.3));
    c.fill(triangleRight(9.2, 6.6, 17.4, 17.6), linear({0, 6}, rgb(0x1B56B5), {0, 18}, rgb(0x0A2E78)));
    return finish(c, 32);
}

IconImage playHover()
{
    Canvas c(24, 24, Samples);
    c.fill(disc(12, 12, 11.6), rgb(0x111111));
    c.fill(disc(12, 12, 9.9), radial({9, 7.5}, 13, rgb(0xB6F5A0), rgb(0x2E9E35)));
    c.fill(ellipse(12, 7.2, 6.4, 3.8), linear({12, 2.5}, rgb(0xFFFFFF, 0.55), {12, 11}, rgb(0xFFFFFF, 0)));
    c.fill(triangleRight(9.4, 7.0, 17.0, 17.2), rgb(0x0A0A0A));
    return finish(c, 32);
}

IconImage pauseNormal()
{
    return blueButton(false, either({box(6, 5, 8, 13), box(10, 5, 12, 13)}));
}

// Opaque, on white: the white inside the ring stays out of the shape.
IconImage pauseHover()
{
    Canvas c(18, 18, Samples, rgb(0xFFFFFF));
    c.fill(prohibition(9, 9, 8.5, 2.3), radial({6, 5}, 13, rgb(0xFF5A4A), rgb(0xB3120F)));
    return finish(c, 24);
}

IconImage resumeNormal()
{
    return blueButton(false, either({disc(9, 5.3, 1.3), box(8, 7.4, 10, 13)}));
}

IconImage resumeHover()
{
    return blueButton(true, triangleRight(6.9, 4.8, 13.2, 13.6));
}

IconImage previousNormal()
{
    return blueButton(false, either({triangleLeft(9.2, 5.2, 12.8, 4.4), triangleLeft(13.8, 5.2, 12.8, 9.0)}));
}

IconImage previousHover()
{
    return blueButton(true, triangleLeft(11.1, 4.8, 13.2, 4.4));
}

IconImage nextNormal()
{
    return blueButton(false, either({triangleRight(4.2, 5.2, 12.8, 9.0), triangleRight(8.8, 5.2, 12.8, 13.6)}));
}

IconImage nextHover()
{
    return blueButton(true, triangleRight(6.9, 4.8, 13.2, 13.6));
}

// A loudspeaker facing right: a box and the cone that widens from it, with
// a dark outline so that it holds its own beside the discs.
void drawSpeaker(Canvas& c)
{
    const Shape body =
        either({box(1.3, 6.2, 5.2, 11.8), polygon({{4.6, 6.2}, {10.2, 1.6}, {10.2, 16.4}, {4.6, 11.8}})});
    c.fill(moved(grown(body, 0.8), 0.4, 0.5), rgb(0x30363C, 0.25));
    c.fill(grown(body, 0.8), rgb(0x474E55));
    c.fill(body, linear({2, 2}, rgb(0xD3D8DD), {9, 16}, rgb(0x7B838B)));
    c.fill(both(body, box(0, 0, 18, 8)), rgb(0xFFFFFF, 0.25));
}

IconImage muteNormal()
{
    Canvas c(18, 18, Samples, rgb(0xFFFFFF));
    drawSpeaker(c);
    const std::vector<Point> outer = {{13.0, 5.2}, {18.0, 16.9}, {8.0, 16.9}};
    c.fill(polygon({{13.0, 4.0}, {18.6, 17.6}, {7.4, 17.6}}), rgb(0xFFFFFF));
    c.fill(polygon(outer), linear({0, 5}, rgb(0xFFC247), {0, 17}, rgb(0xF07A0A)));
    c.fill(either({polygon({{12.45, 8.6}, {13.55, 8.6}, {13.3, 12.9}, {12.7, 12.9}}), disc(13, 14.75, 0.7)}),
           rgb(0x3A2400));
    return finish(c, 24);
}

IconImage muteHover()
{
    Canvas c(18, 18, Samples, rgb(0xFFFFFF));
    drawSpeaker(c);
    c.fill(disc(13.1, 12.6, 5.2), rgb(0xFFFFFF));
    c.fill(prohibition(13.1, 12.6, 4.5, 1.5), linear({0, 8}, rgb(0xF0412F), {0, 17}, rgb(0xB5130F)));
    return finish(c, 24);
}

IconImage exitNormal()
{
    Canvas c(18, 18, Samples);
    const double cx = 9, cy = 9.8;
    // A ring open at the top, 40 degrees either side of straight up.
    const Shape arc = [=](double x, double y) {
        const double dx = x - cx, dy = y - cy, d = std::hypot(dx, dy);
        return d >= 5.4 && d <= 7.6 && std::abs(std::atan2(dx, -dy)) >= 40 * Pi / 180;
    };
    const Shape symbol = either({arc, segment({cx, 1.6}, {cx, 8.8}, 2.2)});
    c.fill(moved(symbol, 0, 0.6), rgb(0x0A2A5C, 0.3));
    c.fill(symbol, linear({0, 1}, rgb(0x4AA3F5), {0, 18}, rgb(0x0D47A8)));
    return finish(c, 32);
}

IconImage exitHover()
{
    Canvas c(18, 18, Samples);
    drawDisc(c, 18, rgb(0xFF8A78), rgb(0xC4161B), rgb(0x8A0C10));
    drawGlyph(c, either({segment({5.8, 5.8}, {12.2, 12.2}, 2.2), segment({12.2, 5.8}, {5.8, 12.2}, 2.2)}));
    return finish(c, 32);
}

} // namespace

std::vector<ButtonPicture> drawButtons()
{
    return {
        {"play_normal", playNormal()},         {"play_hover", playHover()},         {"pause_normal", pauseNormal()},
        {"pause_hover", pauseHover()},         {"resume_normal", resumeNormal()},   {"resume_hover", resumeHover()},
        {"previous_normal", previousNormal()}, {"previous_hover", previousHover()}, {"next_normal", nextNormal()},
        {"next_hover", nextHover()},           {"mute_normal", muteNormal()},       {"mute_hover", muteHover()},
        {"exit_normal", exitNormal()},         {"exit_hover", exitHover()},
    };
}
