#pragma once

#include <cstdint>
#include <vector>

// A colour with straight alpha, each channel 0 to 1.
struct Rgba {
    double r = 0, g = 0, b = 0, a = 1;
};

Rgba rgb(int hex, double alpha = 1.0);
Rgba mix(Rgba from, Rgba to, double t);

// One pixel of a finished picture, 8 bits per channel, straight alpha.
struct Pixel {
    std::uint8_t r, g, b, a;
};

// A picture drawn at several samples per pixel in each direction and then
// averaged, so that every edge comes out smooth whatever its angle. Shapes
// are tests of a point in picture coordinates (pixels of the final size),
// paints give the colour at a point; both are plain functions, so a shape is
// drawn the same wherever and however often the program runs.
class Canvas {
public:
    Canvas(int width, int height, int samples, Rgba background = {0, 0, 0, 0});

    template <typename Inside, typename Paint>
    void fill(Inside inside, Paint paint)
    {
        const double step = 1.0 / m_samples;
        for (int sy = 0; sy < m_height * m_samples; ++sy) {
            const double y = (sy + 0.5) * step;
            for (int sx = 0; sx < m_width * m_samples; ++sx) {
                const double x = (sx + 0.5) * step;
                if (inside(x, y))
                    blend(m_data[std::size_t(sy) * m_width * m_samples + sx], paint(x, y));
            }
        }
    }

    template <typename Inside>
    void fill(Inside inside, Rgba colour)
    {
        fill(inside, [colour](double, double) { return colour; });
    }

    int width() const { return m_width; }
    int height() const { return m_height; }

    // The average of each pixel's samples, rounded to 8 bits.
    std::vector<Pixel> pixels() const;

private:
    struct Sample {
        double r, g, b, a; // premultiplied
    };
    static void blend(Sample& under, Rgba over);

    int m_width, m_height, m_samples;
    std::vector<Sample> m_data;
};
