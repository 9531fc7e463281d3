#pragma once

#include <cmath>
#include <functional>
#include <initializer_list>
#include <vector>

#include "Canvas.h"

// The shapes the pictures are made of, as tests of a point.
using Shape = std::function<bool(double, double)>;
using Paint = std::function<Rgba(double, double)>;

struct Point {
    double x, y;
};

Shape disc(double cx, double cy, double r);
Shape ellipse(double cx, double cy, double rx, double ry);
Shape ring(double cx, double cy, double inner, double outer);
Shape box(double left, double top, double right, double bottom);
Shape polygon(std::vector<Point> points);
// A stroke of the given width along a segment, with round ends.
Shape segment(Point from, Point to, double width);

Shape both(Shape a, Shape b);
Shape either(std::initializer_list<Shape> shapes);
Shape without(Shape a, Shape b);
Shape moved(Shape a, double dx, double dy);
// The shape widened by about `by` in every direction, for outlines.
Shape grown(Shape a, double by);

Paint solid(Rgba colour);
// From one colour at `from` to another at `to`, constant across the line.
Paint linear(Point from, Rgba a, Point to, Rgba b);
// From one colour at the centre to another at radius r and beyond.
Paint radial(Point centre, double r, Rgba inner, Rgba outer);
