// Draws a laid-out Sankey diagram: translucent bands for the links (in the source's
// colour, the target's, one fixed colour, or blending from one to the other), the nodes
// as bars on top, and their labels.
#include "common/chart.h"
#include "common/style.h"
#include "common/text.h"
#include "sankey/model.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <vector>

namespace mermaid::sankey {
namespace {

// The SVG subset the viewer draws has no gradients, so a blended band is drawn in steps:
// the whole band in the first step's colour, then for each further step a layer from
// there to the band's end that turns the colour underneath into that step's colour (on
// the picture's background). Every step edge has one continuous layer below it, so no
// seam shows at any scale, as it would between slices laid side by side. A picture has a
// budget of steps, shared out by how much of it each band covers, so that large diagrams
// stay quick to draw; thin bands need none.
constexpr double kSliceWidth = 12;
constexpr int kMaxSlices = 24;
constexpr double kSliceBudget = 320;
constexpr double kBandOpacity = 0.45;
constexpr double kMinBlendThickness = 3;

// Appends "x,y" in svg::num's form (at most two decimals, no trailing zeros). A blended
// band has hundreds of coordinates, so this avoids printf's slow general formatting.
void append_num(std::string& out, double v) {
    if (!std::isfinite(v) || std::fabs(v) > 1e12) v = 0;
    long long r = std::llround(v * 100);
    if (r < 0) {
        out += '-';
        r = -r;
    }
    char buf[24];
    char* end = std::to_chars(buf, buf + sizeof buf, r / 100).ptr;
    out.append(buf, end);
    if (int frac = static_cast<int>(r % 100)) {
        out += '.';
        out += static_cast<char>('0' + frac / 10);
        if (frac % 10) out += static_cast<char>('0' + frac % 10);
    }
}

void append_point(std::string& out, double x, double y) {
    append_num(out, x);
    out += ',';
    append_num(out, y);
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
    for (int i = 0; i < 24; ++i) { // to well under a hundredth of a pixel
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
    std::string d;
    d.reserve(160);
    const char* before[] = {"M", " C", " ", " "};
    for (int i = 0; i < 4; ++i) {
        d += before[i];
        append_point(d, px[i], py[i] - half);
    }
    const char* back[] = {" L", " C", " ", " "};
    for (int i = 0; i < 4; ++i) {
        d += back[i];
        append_point(d, px[3 - i], py[3 - i] + half);
    }
    return d + " Z";
}

} // namespace

std::string SankeyLayout::svg(const Theme& theme) const {
    svg::Writer w(this->w, h);
    w.rect(0, 0, this->w, h, 0, chart::filled(theme.background));

    // How many slices each blended band gets.
    std::vector<int> slices(links.size(), 0);
    {
        double wanted = 0;
        for (size_t k = 0; k < links.size(); ++k) {
            const PlacedLink& l = links[k];
            if (link_color != LinkColor::gradient || l.thickness < kMinBlendThickness ||
                nodes[l.source].color == nodes[l.target].color)
                continue;
            slices[k] = std::clamp(static_cast<int>(std::lround((l.x1 - l.x0) / kSliceWidth)), 2,
                                   kMaxSlices);
            wanted += slices[k];
        }
        if (wanted > kSliceBudget) {
            // Shares by covered area: length times thickness.
            double area = 0;
            for (size_t k = 0; k < links.size(); ++k)
                if (slices[k]) area += (links[k].x1 - links[k].x0) * links[k].thickness;
            for (size_t k = 0; k < links.size(); ++k)
                if (slices[k]) {
                    double share = (links[k].x1 - links[k].x0) * links[k].thickness / area;
                    slices[k] = std::clamp(static_cast<int>(kSliceBudget * share), 2, slices[k]);
                }
        }
    }
    for (size_t k = 0; k < links.size(); ++k) {
        const PlacedLink& l = links[k];
        if (l.thickness <= 0) continue;
        const std::string& from = nodes[l.source].color;
        const std::string& to = nodes[l.target].color;
        svg::Paint p;
        p.fill_opacity = kBandOpacity;
        // A blend would not show on a thin band; it keeps its source's colour.
        if (slices[k] > 0) {
            const int n = slices[k];
            // What each step must look like on the background, as exact channel values.
            const Color a = parse_color(from).value_or(Color{}),
                        b = parse_color(to).value_or(Color{}),
                        bg = parse_color(theme.background).value_or(Color{255, 255, 255, 1});
            auto seen = [&](int i) {
                double t = (i + 0.5) / n;
                auto ch = [&](uint8_t x, uint8_t y, uint8_t under) {
                    return under * (1 - kBandOpacity) + (x + (y - x) * t) * kBandOpacity;
                };
                return std::array<double, 3>{ch(a.r, b.r, bg.r), ch(a.g, b.g, bg.g),
                                             ch(a.b, b.b, bg.b)};
            };
            auto hex = [](const std::array<double, 3>& c) {
                auto q = [](double v) {
                    return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L));
                };
                return Color{q(c[0]), q(c[1]), q(c[2]), 1}.hex();
            };
            // The whole band in the first step's colour.
            const double t_first = 0.5 / n;
            p.fill = hex({a.r + (b.r - a.r) * t_first, a.g + (b.g - a.g) * t_first,
                          a.b + (b.b - a.b) * t_first});
            w.path(band(l, 0, 1), p);
            std::array<double, 3> under = seen(0);
            for (int i = 1; i < n; ++i) {
                const std::array<double, 3> want = seen(i);
                // The faintest layer that reaches `want` with a colour that exists: each
                // channel moving up needs room above `under`, moving down room below it.
                double alpha = 0;
                for (int c = 0; c < 3; ++c) {
                    double d = want[c] - under[c];
                    if (d > 0) alpha = std::max(alpha, d / std::max(255 - under[c], 1e-9));
                    if (d < 0) alpha = std::max(alpha, -d / std::max(under[c], 1e-9));
                }
                if (alpha <= 0) continue;
                alpha = std::min(1.0, std::ceil(alpha * 100) / 100); // as the SVG writes it
                std::array<double, 3> layer{};
                for (int c = 0; c < 3; ++c)
                    layer[c] = under[c] + (want[c] - under[c]) / alpha;
                double t0 = t_at_x(l, std::round(l.x0 + (l.x1 - l.x0) * i / n));
                svg::Paint step = chart::filled(hex(layer));
                step.fill_opacity = alpha;
                w.path(band(l, t0, 1), step);
                under = want;
            }
            continue;
        }
        p.fill = link_color == LinkColor::fixed    ? fixed_color
                 : link_color == LinkColor::target ? to
                                                   : from; // source, or a thin blended band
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
