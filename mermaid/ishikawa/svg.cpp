// Draws a laid-out fishbone: spine, bones and cause lines with small arrowheads, the
// category boxes in the chart colours and the problem in the fish's head.
#include "common/chart.h"
#include "common/text.h"
#include "ishikawa/model.h"

#include <cmath>

namespace mermaid::ishikawa {

std::string FishboneLayout::svg(const Theme& theme) const {
    svg::Writer w(this->w, h);
    w.rect(0, 0, this->w, h, 0, chart::filled(theme.background));
    if (!title.empty())
        w.text(this->w / 2, title_y, title,
               chart::font(theme, title_font_size, theme.title_text, true), svg::Anchor::middle);
    for (const Segment& s : segments) {
        svg::Paint p;
        p.stroke = theme.line;
        p.stroke_width = s.width;
        double dx = s.b.x - s.a.x, dy = s.b.y - s.a.y, len = std::hypot(dx, dy);
        if (!s.arrow || len < 1) {
            w.line(s.a, s.b, p);
            continue;
        }
        dx /= len;
        dy /= len;
        double l = 5 + 2 * s.width, half = 2 + s.width;
        svg::Point base{s.b.x - dx * l, s.b.y - dy * l};
        w.line(s.a, base, p);
        w.polygon({s.b,
                   {base.x - dy * half, base.y + dx * half},
                   {base.x + dy * half, base.y - dx * half}},
                  chart::filled(theme.arrowhead));
    }
    svg::Font text_font = chart::font(theme, font_size, theme.text);
    double lh = text::line_height(font_size);
    for (const Label& lb : labels) {
        double y = lb.y + text::baseline_offset(font_size);
        for (const std::string& line : lb.lines) {
            w.text(lb.x, y, line, text_font, lb.anchor);
            y += lh;
        }
    }
    for (const Box& b : categories) {
        std::string fill = chart::mix(chart::series_color(theme, b.color), theme.background, 0.75);
        svg::Paint p = chart::filled(fill);
        p.stroke = chart::series_color(theme, b.color);
        p.stroke_width = 1.5;
        w.rect(b.x, b.y, b.w, b.h, 4, p);
        chart::centred_lines(w, b.lines, b.x + b.w / 2, b.y + b.h / 2,
                             chart::font(theme, font_size, chart::text_on(theme, fill), true));
    }
    // The head: flat against the spine's end, round towards the right.
    const Box& hd = head;
    double r = hd.h / 2;
    std::string d = "M" + svg::num(hd.x) + " " + svg::num(hd.y) + " H" + svg::num(hd.x + hd.w - r) +
                    " A" + svg::num(r) + " " + svg::num(r) + " 0 0 1 " + svg::num(hd.x + hd.w - r) +
                    " " + svg::num(hd.y + hd.h) + " H" + svg::num(hd.x) + " Z";
    svg::Paint hp = chart::filled(theme.node_fill);
    hp.stroke = theme.node_border;
    hp.stroke_width = 2;
    w.path(d, hp);
    chart::centred_lines(
        w, hd.lines, hd.x + (hd.w - r / 2) / 2 + 4, hd.y + hd.h / 2,
        chart::font(theme, font_size, chart::text_on(theme, theme.node_fill), true));
    return w.finish();
}

} // namespace mermaid::ishikawa
