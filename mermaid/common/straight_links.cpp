#include "common/straight_links.h"

#include <cmath>

namespace mermaid::links {

Point exit_point(Point from, Point to, const std::function<bool(Point)>& inside) {
    if (inside(to)) return to;
    // Bisection: lo stays inside, hi outside.
    double lo = 0, hi = 1;
    for (int i = 0; i < 30; ++i) {
        double mid = (lo + hi) / 2;
        Point p{from.x + (to.x - from.x) * mid, from.y + (to.y - from.y) * mid};
        (inside(p) ? lo : hi) = mid;
    }
    return {from.x + (to.x - from.x) * hi, from.y + (to.y - from.y) * hi};
}

bool in_box(Point p, double x, double y, double w, double h) {
    return p.x >= x && p.x <= x + w && p.y >= y && p.y <= y + h;
}

void arrowhead(svg::Writer& w, Point tip, Point dir, const std::string& color, double scale) {
    Point normal{-dir.y, dir.x};
    double len = 9 * scale, half = 4.5 * scale;
    Point base{tip.x - dir.x * len, tip.y - dir.y * len};
    svg::Paint p;
    p.fill = color;
    p.stroke = color;
    w.polygon({tip,
               {base.x + normal.x * half, base.y + normal.y * half},
               {base.x - normal.x * half, base.y - normal.y * half}},
              p);
}

Point direction(Point a, Point b) {
    double dx = b.x - a.x, dy = b.y - a.y, len = std::hypot(dx, dy);
    if (len < 1e-9) return {1, 0};
    return {dx / len, dy / len};
}

} // namespace mermaid::links
