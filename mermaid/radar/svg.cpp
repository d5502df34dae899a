// Draws a laid-out radar: the graticule, the axes with their labels, the curves (smooth
// over circles, straight over polygons), the ring values, the legend and the title.
#include "common/chart.h"
#include "common/text.h"
#include "radar/model.h"

#include <cmath>

namespace mermaid::radar {
namespace {

// Formats a point as "x,y" for path data.
std::string point(svg::Point p) {
    return svg::num(p.x) + "," + svg::num(p.y);
}

// A closed path through the points: straight, or a smooth closed Catmull-Rom spline.
std::string closed_path(const std::vector<svg::Point>& pts, bool smooth) {
    // `pts[0]` is read unguarded, so callers must pass at least one point; the caller skips empty
    // curves. Each pass draws the segment from `pts[i]` to `pts[i+1]`, wrapping so the last
    // segment returns to `pts[0]`.
    const size_t n = pts.size();
    std::string d = "M" + point(pts[0]);
    for (size_t i = 0; i < n; ++i) {
        const svg::Point& p1 = pts[(i + 1) % n];
        // With fewer than 3 points there are no neighbours to shape a curve, so straight lines are
        // used.
        if (!smooth || n < 3) {
            d += " L" + point(p1);
            continue;
        }
        const svg::Point& p0 = pts[i];
        const svg::Point& pm = pts[(i + n - 1) % n];
        const svg::Point& p2 = pts[(i + 2) % n];
        // Catmull-Rom to cubic Bezier, with control points one sixth of the neighbour-to-neighbour
        // vector away. For example, pm(0,0), p0(6,0), p1(12,6) give c1 = (6+12/6, 0+6/6) = (8,1).
        constexpr double t = 1.0 / 6;
        svg::Point c1{p0.x + (p1.x - pm.x) * t, p0.y + (p1.y - pm.y) * t};
        svg::Point c2{p1.x - (p2.x - p0.x) * t, p1.y - (p2.y - p0.y) * t};
        d += " C" + point(c1) + " " + point(c2) + " " + point(p1);
    }
    return d + " Z";
}

} // namespace

std::string RadarLayout::svg(const Theme& theme) const {
    svg::Writer w(this->w, h);
    w.rect(0, 0, this->w, h, 0, chart::filled(theme.background));
    if (!title.empty())
        w.text(title_x, title_y, title, chart::font(theme, title_font_size, theme.title_text),
               svg::Anchor::middle);

    // Rings from the outside in, the outermost one lightly filled.
    svg::Paint ring;
    ring.stroke = theme.grid_line;
    ring.stroke_opacity = 0.5;
    // Counts down from the outermost ring so each inner ring is painted over the filled outer one.
    // `k-- > 0` stops cleanly at 0 for an unsigned index.
    for (size_t k = rings.size(); k-- > 0;) {
        svg::Paint p = ring;
        if (k + 1 == rings.size()) {
            p.fill = theme.cluster_fill;
            p.fill_opacity = 0.6;
        }
        if (graticule == Graticule::circle) {
            w.ellipse(cx, cy, rings[k], rings[k], p);
        } else {
            std::vector<svg::Point> pts;
            // A polygon ring scales each axis end toward the centre. For example, a ring of 40
            // with radius 160 takes a quarter of each axis.
            double scale = rings[k] / radius;
            for (const PlacedAxis& a : axes)
                pts.push_back({cx + (a.end.x - cx) * scale, cy + (a.end.y - cy) * scale});
            w.polygon(pts, p);
        }
    }
    svg::Paint axis_line;
    axis_line.stroke = theme.line;
    axis_line.stroke_opacity = 0.7;
    for (const PlacedAxis& a : axes)
        w.line({cx, cy}, a.end, axis_line);

    // Curves come after the graticule and axes so they lie on top. The low fill opacity lets
    // overlapping curves show through.
    for (const PlacedCurve& c : curves) {
        if (c.points.empty()) continue;
        svg::Paint p;
        p.fill = c.color;
        p.fill_opacity = 0.22;
        p.stroke = c.color;
        p.stroke_width = 2;
        w.path(closed_path(c.points, graticule == Graticule::circle), p);
    }
    // Dots are drawn in a second pass so no curve's fill covers another curve's dots.
    for (const PlacedCurve& c : curves)
        for (const svg::Point& pt : c.points) {
            svg::Paint dot = chart::filled(c.color);
            dot.stroke = theme.background;
            w.ellipse(pt.x, pt.y, 3.5, 3.5, dot);
        }

    svg::Font tick_font = chart::font(theme, small_font_size, theme.text);
    tick_font.opacity = 0.7;
    for (const TickLabel& t : tick_labels)
        w.text(t.at.x, t.at.y, t.text, tick_font, svg::Anchor::start);
    svg::Font label_font = chart::font(theme, font_size, theme.text);
    for (const PlacedAxis& a : axes)
        w.text(a.label.x, a.label.y, a.text, label_font, a.anchor);

    for (const LegendRow& row : legend) {
        svg::Paint box = chart::filled(row.color);
        box.fill_opacity = 0.6;
        box.stroke = row.color;
        // A 14-unit box starting 4 below the row's top. Its text starts 22 units in, with the
        // baseline set so the line is centred on the box's middle at y+11.
        w.rect(legend_x, row.y + 4, 14, 14, 3, box);
        w.text(legend_x + 22, row.y + 11 + text::baseline_offset(font_size), row.text, label_font,
               svg::Anchor::start);
    }
    return w.finish();
}

} // namespace mermaid::radar
