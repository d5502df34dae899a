// Places the radar: the first axis points up and the others follow clockwise, each label
// just outside the outer ring on the side it points to; the legend stands to the right
// and the title above. The picture is sized to hold every label.
#include "common/chart.h"
#include "common/svg.h"
#include "common/text.h"
#include "radar/model.h"

#include <algorithm>
#include <cmath>

namespace mermaid::radar {
namespace {

constexpr double kRadius = 180;
constexpr double kLabelGap = 10; // between the outer ring and an axis label
constexpr double kLegendGap = 36;
constexpr double kLegendBox = 14;
constexpr double kLegendRow = 22;
constexpr double kTitleGap = 12;

struct Extent {
    double left = 0, top = 0, right = 0, bottom = 0;
    void add(double x0, double y0, double x1, double y1) {
        left = std::min(left, x0);
        top = std::min(top, y0);
        right = std::max(right, x1);
        bottom = std::max(bottom, y1);
    }
};

} // namespace

double Radar::top() const {
    double top = max.value_or(min);
    if (!max)
        for (const Curve& c : curves)
            for (double v : c.values)
                top = std::max(top, v);
    return top > min ? top : min + 1;
}

std::unique_ptr<Layout> Radar::layout(const LayoutConfig& config, const Theme& theme) const {
    auto l = std::make_unique<RadarLayout>();
    l->font_size = theme.font_size;
    l->small_font_size = theme.small_font_size;
    l->title_font_size = theme.title_font_size;
    l->title = title;
    l->radius = kRadius;
    l->graticule = axes.size() >= 3 ? graticule : Graticule::circle;
    for (int k = 1; k <= ticks; ++k)
        l->rings.push_back(kRadius * k / ticks);

    // Everything is first placed around a centre at (0, 0), then moved into the picture.
    const size_t n = axes.size();
    auto angle = [&](size_t i) { return -M_PI / 2 + 2 * M_PI * static_cast<double>(i) / n; };
    const double lh = text::line_height(theme.font_size);
    Extent e{-kRadius, -kRadius, kRadius, kRadius};
    for (size_t i = 0; i < n; ++i) {
        PlacedAxis a;
        double c = std::cos(angle(i)), s = std::sin(angle(i));
        a.end = {kRadius * c, kRadius * s};
        a.text = axes[i].label;
        double tw = text::width(a.text, theme.font_size);
        double lx = (kRadius + kLabelGap) * c, ly = (kRadius + kLabelGap) * s;
        double left = lx - tw / 2;
        if (c > 0.25) {
            a.anchor = svg::Anchor::start;
            left = lx;
        } else if (c < -0.25) {
            a.anchor = svg::Anchor::end;
            left = lx - tw;
        }
        // Labels above or below the chart sit wholly outside it.
        double centre_y = ly + s * lh / 2;
        a.label = {lx, centre_y + text::baseline_offset(theme.font_size)};
        e.add(left, centre_y - lh / 2, left + tw, centre_y + lh / 2);
        l->axes.push_back(std::move(a));
    }

    const double lo = min, hi = this->top();
    for (size_t k = 0; k < curves.size(); ++k) {
        PlacedCurve pc;
        pc.color = chart::series_color(theme, k);
        for (size_t i = 0; i < n; ++i) {
            double v = std::clamp(curves[k].values[i], lo, hi);
            double r = kRadius * (v - lo) / (hi - lo);
            pc.points.push_back({r * std::cos(angle(i)), r * std::sin(angle(i))});
        }
        l->curves.push_back(std::move(pc));
    }
    // Ring values along the first axis, just inside each ring.
    for (int k = 1; k <= ticks; ++k) {
        double r = kRadius * k / ticks;
        l->tick_labels.push_back({{4, -r + text::line_height(theme.small_font_size) * 0.8},
                                  svg::num(lo + (hi - lo) * k / ticks)});
    }

    const double pad = config.diagram_padding;
    double title_h = title.empty() ? 0 : text::line_height(theme.title_font_size) + kTitleGap;
    double dx = pad - e.left, dy = pad + title_h - e.top;
    l->cx = dx;
    l->cy = dy;
    auto shift = [&](svg::Point& p) { p.x += dx, p.y += dy; };
    for (PlacedAxis& a : l->axes) {
        shift(a.end);
        shift(a.label);
    }
    for (PlacedCurve& c : l->curves)
        for (svg::Point& p : c.points)
            shift(p);
    for (TickLabel& t : l->tick_labels)
        shift(t.at);

    double right = e.right + dx, bottom = e.bottom + dy;
    if (show_legend && !curves.empty()) {
        l->legend_x = right + kLegendGap;
        double legend_w = 0;
        for (size_t k = 0; k < curves.size(); ++k) {
            LegendRow row;
            row.text = curves[k].label;
            row.color = l->curves[k].color;
            row.y = l->cy - kRadius + k * kLegendRow;
            legend_w = std::max(legend_w, kLegendBox + 8 + text::width(row.text, theme.font_size));
            bottom = std::max(bottom, row.y + kLegendRow);
            l->legend.push_back(std::move(row));
        }
        right = l->legend_x + legend_w;
    }
    double title_w = text::width(title, theme.title_font_size);
    l->title_x = std::max(l->cx, pad + title_w / 2);
    l->title_y = pad + text::line_height(theme.title_font_size) / 2 +
                 text::baseline_offset(theme.title_font_size);
    right = std::max(right, l->title_x + title_w / 2);
    l->w = std::ceil(right + pad);
    l->h = std::ceil(bottom + pad);
    return l;
}

} // namespace mermaid::radar
