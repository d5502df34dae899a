// Draws a laid-out Cynefin framework: tinted quadrants, the wavy borders and the cliff,
// the confusion ellipse, each domain's name, subtitles and item badges, and the
// transitions with their labels.
#include "common/chart.h"
#include "common/text.h"
#include "cynefin/model.h"

namespace mermaid::cynefin {

std::string CynefinLayout::svg(const Theme& theme) const {
    svg::Writer w(this->w, h);
    w.rect(0, 0, this->w, h, 0, chart::filled(theme.background));
    if (!title.empty())
        w.text(this->w / 2, title_y, title,
               chart::font(theme, title_font_size, theme.title_text, true), svg::Anchor::middle);

    auto tint = [&](const Region& r, double t) {
        return chart::mix(chart::series_color(theme, r.color), theme.background, t);
    };
    const Region& confusion = regions[static_cast<size_t>(Domain::confusion)];
    for (size_t d = 0; d < kDomains; ++d)
        if (static_cast<Domain>(d) != Domain::confusion) {
            const Region& r = regions[d];
            w.rect(r.x, r.y, r.w, r.h, 0, chart::filled(tint(r, 0.9)));
        }

    svg::Paint border;
    border.stroke = theme.text;
    border.stroke_width = 1.5;
    border.dasharray = "6 4";
    border.stroke_opacity = 0.75;
    w.path(boundary_h, border);
    w.path(boundary_v, border);
    svg::Paint cliff_paint;
    cliff_paint.stroke = chart::mix(chart::series_color(theme, 4), theme.text, 0.35);
    cliff_paint.stroke_width = 3;
    w.path(cliff, cliff_paint);

    svg::Paint ellipse = chart::filled(tint(confusion, 0.85));
    ellipse.fill_opacity = 0.9;
    ellipse.stroke = theme.text;
    ellipse.stroke_opacity = 0.75;
    ellipse.dasharray = "4 3";
    w.ellipse(confusion.x + confusion.w / 2, confusion.y + confusion.h / 2, confusion.w / 2,
              confusion.h / 2, ellipse);

    for (size_t d = 0; d < kDomains; ++d) {
        const Region& r = regions[d];
        double cx = r.x + r.w / 2;
        std::string back = tint(r, static_cast<Domain>(d) == Domain::confusion ? 0.85 : 0.9);
        w.text(cx, r.name_y, display_name(static_cast<Domain>(d)),
               chart::font(theme, name_font_size, chart::text_on(theme, back), true),
               svg::Anchor::middle);
        svg::Font sub = chart::font(theme, small_font_size, chart::text_on(theme, back));
        sub.italic = true;
        for (const auto& [y, s] : r.subtitles)
            w.text(cx, y, s, sub, svg::Anchor::middle);
        std::string badge_fill = tint(r, 0.75);
        svg::Paint bp = chart::filled(badge_fill);
        bp.stroke = chart::mix(chart::series_color(theme, r.color), theme.text, 0.3);
        svg::Font bf = chart::font(theme, font_size, chart::text_on(theme, badge_fill));
        for (const Badge& b : r.badges) {
            w.rect(b.x, b.y, b.w, b.h, 4, bp);
            chart::centred_lines(w, b.lines, b.x + b.w / 2, b.y + b.h / 2, bf);
        }
    }

    svg::Paint curve;
    curve.stroke = theme.line;
    curve.stroke_width = 1.8;
    for (const Arrow& a : arrows) {
        w.path(a.path, curve);
        if (!a.head.empty()) w.polygon(a.head, chart::filled(theme.line));
    }
    // Labels last, so that no curve runs over one.
    svg::Paint label_back = chart::filled(theme.background);
    label_back.fill_opacity = 0.9;
    for (const Arrow& a : arrows) {
        if (a.label.lines.empty()) continue;
        w.rect(a.label.x, a.label.y, a.label.w, a.label.h, 3, label_back);
        chart::centred_lines(w, a.label.lines, a.label.x + a.label.w / 2, a.label.y + a.label.h / 2,
                             chart::font(theme, small_font_size, theme.text));
    }
    return w.finish();
}

} // namespace mermaid::cynefin
