// Draws a laid-out Sankey diagram: translucent bands for the links (in the source's
// colour, the target's, one fixed colour, or blending from one to the other), the nodes
// as bars on top, and their labels.
#include "common/chart.h"
#include "common/text.h"
#include "sankey/model.h"

#include <algorithm>
#include <cmath>

namespace mermaid::sankey {
namespace {

// The SVG subset the viewer draws has no gradients, so a blended band is drawn as narrow
// slices, each a piece of the band's outline in an intermediate colour. The slices meet at
// whole-pixel x positions, where antialiasing leaves no visible seam between them.
constexpr double kSliceWidth = 10;
constexpr double kBandOpacity = 0.45;

std::string pt(double x, double y) {
    return svg::num(x) + "," + svg::num(y);
}

// The band's centre line is a cubic from (x0, y0) to (x1, y1) with both control points
// half way across; x(t) and y(t) of a piece of it, from de Casteljau.
struct Cubic {
    double p[4];
    double at(double t) const {
        double u = 1 - t;
        return u * u * u * p[0] + 3 * u * u * t * p[1] + 3 * u * t * t * p[2] + t * t * t * p[3];
    }
    // Control values of the piece between a and b.
    void piece(double a, double b, double out[4]) const {
        auto d = [&](double t) { // derivative
            double u = 1 - t;
            return 3 * (u * u * (p[1] - p[0]) + 2 * u * t * (p[2] - p[1]) + t * t * (p[3] - p[2]));
        };
        out[0] = at(a);
        out[3] = at(b);
        out[1] = out[0] + d(a) * (b - a) / 3;
        out[2] = out[3] - d(b) * (b - a) / 3;
    }
};

// The parameter t at which the band's centre line reaches x (it runs left to right).
double t_at_x(const PlacedLink& l, double x) {
    double mid = (l.x0 + l.x1) / 2;
    Cubic cx{{l.x0, mid, mid, l.x1}};
    double lo = 0, hi = 1;
    for (int i = 0; i < 40; ++i) {
        double m = (lo + hi) / 2;
        (cx.at(m) < x ? lo : hi) = m;
    }
    return (lo + hi) / 2;
}

std::string band(const PlacedLink& l, double a, double b) {
    double mid = (l.x0 + l.x1) / 2, half = l.thickness / 2;
    Cubic x{{l.x0, mid, mid, l.x1}}, y{{l.y0, l.y0, l.y1, l.y1}};
    double px[4], py[4];
    x.piece(a, b, px);
    y.piece(a, b, py);
    std::string d = "M" + pt(px[0], py[0] - half) + " C" + pt(px[1], py[1] - half) + " " +
                    pt(px[2], py[2] - half) + " " + pt(px[3], py[3] - half);
    d += " L" + pt(px[3], py[3] + half) + " C" + pt(px[2], py[2] + half) + " " +
         pt(px[1], py[1] + half) + " " + pt(px[0], py[0] + half) + " Z";
    return d;
}

} // namespace

std::string SankeyLayout::svg(const Theme& theme) const {
    svg::Writer w(this->w, h);
    w.rect(0, 0, this->w, h, 0, chart::filled(theme.background));

    for (const PlacedLink& l : links) {
        if (l.thickness <= 0) continue;
        const std::string& from = nodes[l.source].color;
        const std::string& to = nodes[l.target].color;
        svg::Paint p;
        p.fill_opacity = kBandOpacity;
        if (link_color == LinkColor::gradient && from != to) {
            int slices = std::max(2, static_cast<int>(std::lround((l.x1 - l.x0) / kSliceWidth)));
            double t0 = 0;
            for (int i = 1; i <= slices; ++i) {
                double t1 =
                    i == slices ? 1 : t_at_x(l, std::round(l.x0 + (l.x1 - l.x0) * i / slices));
                p.fill = chart::mix(from, to, (i - 0.5) / slices);
                w.path(band(l, t0, t1), p);
                t0 = t1;
            }
            continue;
        }
        p.fill = link_color == LinkColor::fixed    ? fixed_color
                 : link_color == LinkColor::target ? to
                                                   : from;
        w.path(band(l, 0, 1), p);
    }
    for (const PlacedNode& n : nodes)
        w.rect(n.x, n.y, n.w, std::max(n.h, 1.0), 0, chart::filled(n.color));
    svg::Font f = chart::font(theme, font_size, theme.text);
    for (const PlacedNode& n : nodes)
        w.text(n.label_at.x, n.label_at.y, n.label, f, n.anchor);
    return w.finish();
}

} // namespace mermaid::sankey
