/*
 * Holds a picture as a grid of premultiplied samples and reduces it to 8-bit pixels on request.
 * Every fill goes through blend, so the order of fills matters: later ones lie over earlier ones.
 * Reading the pixels changes nothing, so drawing can continue afterwards.
 */
#include "Canvas.h"

#include <algorithm>
#include <cmath>

Rgba rgb(int hex, double alpha)
{
    return {((hex >> 16) & 0xFF) / 255.0, ((hex >> 8) & 0xFF) / 255.0, (hex & 0xFF) / 255.0, alpha};
}

Rgba mix(Rgba from, Rgba to, double t)
{
    t = std::clamp(t, 0.0, 1.0);
    return {from.r + (to.r - from.r) * t, from.g + (to.g - from.g) * t, from.b + (to.b - from.b) * t,
            from.a + (to.a - from.a) * t};
}

Canvas::Canvas(int width, int height, int samples, Rgba background)
    : m_width(width)
    , m_height(height)
    , m_samples(samples)
    , m_data(
          std::size_t(width) * height * samples * samples,
          Sample{background.r * background.a, background.g * background.a, background.b * background.a, background.a})
{
}

// Source-over compositing: `over` has straight alpha, so its colour is multiplied by a here, while
// `under` is premultiplied already. White at alpha 0.5 over an empty sample leaves 0.5 in all four
// channels.
void Canvas::blend(Sample& under, Rgba over)
{
    const double a = std::clamp(over.a, 0.0, 1.0);
    under.r = over.r * a + under.r * (1 - a);
    under.g = over.g * a + under.g * (1 - a);
    under.b = over.b * a + under.b * (1 - a);
    under.a = a + under.a * (1 - a);
}

std::vector<Pixel> Canvas::pixels() const
{
    std::vector<Pixel> out(std::size_t(m_width) * m_height);
    const int n = m_samples * m_samples;
    const auto to8 = [](double v) { return std::uint8_t(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
    for (int y = 0; y < m_height; ++y) {
        for (int x = 0; x < m_width; ++x) {
            Sample sum{0, 0, 0, 0};
            for (int sy = 0; sy < m_samples; ++sy) {
                for (int sx = 0; sx < m_samples; ++sx) {
                    const Sample& s =
                        m_data[std::size_t(y * m_samples + sy) * m_width * m_samples + x * m_samples + sx];
                    sum.r += s.r;
                    sum.g += s.g;
                    sum.b += s.b;
                    sum.a += s.a;
                }
            }
            Pixel& p = out[std::size_t(y) * m_width + x];
            const std::uint8_t alpha = to8(sum.a / n);
            // Leaving early also keeps the divisions below from dividing by a zero sum.a.
            if (alpha == 0) {
                p = {0, 0, 0, 0};
                continue;
            }
            // Dividing by sum.a instead of n undoes the premultiplication. A pixel half covered by
            // opaque red comes out as r 255 with alpha 128, not as a darkened red.
            p = {to8(sum.r / sum.a), to8(sum.g / sum.a), to8(sum.b / sum.a), alpha};
        }
    }
    return out;
}
