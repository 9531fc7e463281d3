/*
 * Builds shapes and paints as closures that a canvas evaluates at each sample point. Simple shapes
 * test the point directly; combining ones such as both, without and moved wrap other shapes and
 * call them. Everything is captured by value, because the returned function outlives the arguments
 * it was made from.
 */
#include "Shapes.h"

#include <algorithm>

Shape disc(double cx, double cy, double r)
{
    return [=](double x, double y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r; };
}

Shape ellipse(double cx, double cy, double rx, double ry)
{
    return [=](double x, double y) {
        const double dx = (x - cx) / rx, dy = (y - cy) / ry;
        return dx * dx + dy * dy <= 1;
    };
}

Shape ring(double cx, double cy, double inner, double outer)
{
    return [=](double x, double y) {
        const double d = (x - cx) * (x - cx) + (y - cy) * (y - cy);
        return d <= outer * outer && d >= inner * inner;
    };
}

Shape box(double left, double top, double right, double bottom)
{
    // Right and bottom edges are excluded, so two boxes that share an edge never both cover a
    // point.
    return [=](double x, double y) { return x >= left && x < right && y >= top && y < bottom; };
}

Shape polygon(std::vector<Point> points)
{
    return [points = std::move(points)](double x, double y) {
        bool inside = false;
        for (std::size_t i = 0, j = points.size() - 1; i < points.size(); j = i++) {
            const Point& a = points[i];
            const Point& b = points[j];
            // Counts the edges crossed to the right of the point; an odd number means inside.
            // Horizontal edges fail the first test, which also keeps b.y - a.y from being zero.
            if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x)
                inside = !inside;
        }
        return inside;
    };
}

Shape segment(Point from, Point to, double width)
{
    return [=](double x, double y) {
        const double vx = to.x - from.x, vy = to.y - from.y;
        // t is the nearest place on the segment, and clamping it gives the round ends. From (0,0)
        // to (10,0) with width 2, the point (10.5,0) gets t = 1 and lies 0.5 away, inside. The end
        // points must differ, or this divides by zero.
        const double t = std::clamp(((x - from.x) * vx + (y - from.y) * vy) / (vx * vx + vy * vy), 0.0, 1.0);
        const double dx = x - (from.x + t * vx), dy = y - (from.y + t * vy);
        return dx * dx + dy * dy <= width * width / 4;
    };
}

Shape both(Shape a, Shape b)
{
    return [=](double x, double y) { return a(x, y) && b(x, y); };
}

Shape either(std::initializer_list<Shape> shapes)
{
    // The list is copied into a vector because an initializer_list does not own its elements
    // beyond the call.
    return [list = std::vector<Shape>(shapes)](double x, double y) {
        return std::any_of(list.begin(), list.end(), [&](const Shape& s) { return s(x, y); });
    };
}

Shape without(Shape a, Shape b)
{
    return [=](double x, double y) { return a(x, y) && !b(x, y); };
}

Shape moved(Shape a, double dx, double dy)
{
    // The point is shifted back, which moves the shape forward.
    return [=](double x, double y) { return a(x - dx, y - dy); };
}

Shape grown(Shape a, double by)
{
    return [=](double x, double y) {
        if (a(x, y))
            return true;
        // Probes sixteen points on a circle of radius `by`, 22.5 degrees apart; a hit means the
        // shape is about that close.
        for (int i = 0; i < 16; ++i) {
            const double angle = i * 3.14159265358979323846 / 8;
            if (a(x + by * std::cos(angle), y + by * std::sin(angle)))
                return true;
        }
        return false;
    };
}

Paint solid(Rgba colour)
{
    return [=](double, double) { return colour; };
}

Paint linear(Point from, Rgba a, Point to, Rgba b)
{
    return [=](double x, double y) {
        const double vx = to.x - from.x, vy = to.y - from.y;
        // The projection onto the line runs from 0 at `from` to 1 at `to`, and mix clamps it, so
        // the end colours continue beyond both points.
        return mix(a, b, ((x - from.x) * vx + (y - from.y) * vy) / (vx * vx + vy * vy));
    };
}

Paint radial(Point centre, double r, Rgba inner, Rgba outer)
{
    return [=](double x, double y) { return mix(inner, outer, std::hypot(x - centre.x, y - centre.y) / r); };
}
