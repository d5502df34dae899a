// Draws a laid-out event model: lane bands with their titles, the flows with their
// arrowheads, and the frames coloured by kind (screens plain, processors pink, commands
// blue, read models green, events orange) with their data under a rule.
#include "common/chart.h"
#include "common/text.h"
#include "eventmodeling/model.h"

#include <cmath>

namespace mermaid::eventmodeling {
namespace {

// Screens use the theme's node fill; every other kind mixes its series colour, the same one
// border_of uses for its border, with the background.
std::string fill_of(const Theme& theme, Kind k) {
    switch (k) {
    case Kind::screen:
        return theme.node_fill;
    case Kind::processor:
        return chart::mix(chart::series_color(theme, 8), theme.background, 0.55);
    case Kind::command:
        return chart::mix(chart::series_color(theme, 1), theme.background, 0.55);
    case Kind::read_model:
        return chart::mix(chart::series_color(theme, 9), theme.background, 0.5);
    case Kind::event:
        return chart::mix(chart::series_color(theme, 7), theme.background, 0.4);
    }
    // Reached only by a value outside the enum.
    return theme.node_fill;
}

std::string border_of(const Theme& theme, Kind k) {
    switch (k) {
    case Kind::screen:
        return theme.node_border;
    case Kind::processor:
        return chart::series_color(theme, 8);
    case Kind::command:
        return chart::series_color(theme, 1);
    case Kind::read_model:
        return chart::series_color(theme, 9);
    case Kind::event:
        return chart::series_color(theme, 7);
    }
    return theme.node_border;
}

} // namespace

// Background, title and lane bands come first, then flows, and boxes last, so boxes cover anything
// under them.
std::string EventModelLayout::svg(const Theme& theme) const {
    svg::Writer w(this->w, h);
    w.rect(0, 0, this->w, h, 0, chart::filled(theme.background));
    if (!title.empty())
        w.text(lane_x, title_y, title, chart::font(theme, title_font_size, theme.title_text, true),
               svg::Anchor::start);
    svg::Paint band = chart::filled(theme.cluster_fill);
    band.stroke = theme.cluster_border;
    for (const LaneBand& b : lanes) {
        w.rect(lane_x, b.y, lane_w, b.h, 4, band);
        // The title sits 14 below the band top, the same as the layout's lane padding.
        w.text(lane_x + 16,
               b.y + 14 + text::line_height(font_size) / 2 + text::baseline_offset(font_size),
               b.title,
               chart::font(theme, font_size, chart::text_on(theme, theme.cluster_fill), true),
               svg::Anchor::start);
    }
    svg::Paint line;
    line.stroke = theme.line;
    line.stroke_width = 1.3;
    for (const Flow& f : flows) {
        // Flows shorter than 1 are skipped, which avoids dividing by a length near zero.
        double dx = f.b.x - f.a.x, dy = f.b.y - f.a.y, len = std::hypot(dx, dy);
        if (len < 1) continue;
        dx /= len;
        dy /= len;
        // The line stops 10 short of the tip; the arrowhead spans from the tip back to two points
        // 4.5 either side of that base, across the flow's direction.
        svg::Point base{f.b.x - dx * 10, f.b.y - dy * 10};
        w.line(f.a, base, line);
        w.polygon(
            {f.b, {base.x - dy * 4.5, base.y + dx * 4.5}, {base.x + dy * 4.5, base.y - dx * 4.5}},
            chart::filled(theme.arrowhead));
    }
    for (const Box& b : boxes) {
        std::string fill = fill_of(theme, b.kind);
        svg::Paint p = chart::filled(fill);
        p.stroke = border_of(theme, b.kind);
        p.stroke_width = 1.2;
        w.rect(b.x, b.y, b.w, b.h, 3, p);
        std::string ink = chart::text_on(theme, fill);
        double name_lh = text::line_height(font_size), data_lh = text::line_height(data_font_size);
        // Mirrors the layout's box height: name lines, then, if there is data, a 10 gap for the
        // rule and the data lines. The block is centred, e.g. 98 of text in a 126 box starts 14
        // down.
        double block =
            b.name.size() * name_lh + (b.data.empty() ? 0 : 10 + b.data.size() * data_lh);
        double y = b.y + (b.h - block) / 2;
        svg::Font nf = chart::font(theme, font_size, ink, true);
        for (const std::string& n : b.name) {
            w.text(b.x + b.w / 2, y + name_lh / 2 + text::baseline_offset(font_size), n, nf,
                   svg::Anchor::middle);
            y += name_lh;
        }
        if (b.data.empty()) continue;
        svg::Paint rule;
        rule.stroke = p.stroke;
        rule.stroke_opacity = 0.6;
        // The rule sits in the middle of the 10 gap, inset 8 from each side.
        w.line({b.x + 8, y + 5}, {b.x + b.w - 8, y + 5}, rule);
        y += 10;
        svg::Font df = chart::font(theme, data_font_size, ink);
        for (const std::string& d : b.data) {
            w.text(b.x + 10, y + data_lh / 2 + text::baseline_offset(data_font_size), d, df,
                   svg::Anchor::start);
            y += data_lh;
        }
    }
    return w.finish();
}

} // namespace mermaid::eventmodeling
