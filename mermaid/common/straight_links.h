// Straight links between boxes for the families that place boxes themselves (block, C4,
// architecture): where a line leaves a shape, arrowheads, and label patches.
#pragma once

#include "common/geometry.h"
#include "common/svg.h"

#include <functional>
#include <string>

namespace mermaid::links {

// The point where the segment from `from` (inside the region) to `to` crosses the
// region's border; `to` itself when the segment never leaves it.
Point exit_point(Point from, Point to, const std::function<bool(Point)>& inside);

// Whether p lies in the axis-aligned box (x, y, w, h).
bool in_box(Point p, double x, double y, double w, double h);

// A filled arrowhead whose tip is at `tip`, pointing along the unit vector `dir`.
void arrowhead(svg::Writer& w, Point tip, Point dir, const std::string& color, double scale = 1);

// The unit vector from a to b ({1, 0} when they coincide).
Point direction(Point a, Point b);

} // namespace mermaid::links
