// Draws a laid-out Venn diagram: translucent circles in the chart colours (or the
// source's styles), then every label and text in a colour that reads on what is under it.
#include "common/chart.h"
#include "common/text.h"
#include "venn/model.h"

namespace mermaid::venn {
namespace {

constexpr double kFillOpacity = 0.2;

std::string fill_of(const Theme& theme, const Style& st, size_t i) {
    return st.fill ? st.fill->hex() : chart::series_color(theme, i);
}

} // namespace

std::string VennLayout::svg(const Theme& theme) const {
    svg::Writer w(this->w, h);
    w.rect(0, 0, this->w, h, 0, chart::filled(theme.background));
    if (!title.empty())
        w.text(this->w / 2, title_y, title,
               chart::font(theme, title_font_size, theme.title_text, true), svg::Anchor::middle);
    for (size_t i = 0; i < circles.size(); ++i) {
        const Style& st = circle_styles[i];
        svg::Paint p = chart::filled(fill_of(theme, st, i));
        p.fill_opacity = st.opacity.value_or(kFillOpacity);
        p.stroke = st.stroke ? st.stroke->hex() : fill_of(theme, st, i);
        p.stroke_width = st.stroke_width.value_or(2);
        w.ellipse(circles[i].cx, circles[i].cy, circles[i].r, circles[i].r, p);
    }
    for (const PlacedText& t : texts) {
        // What the text stands on: the background seen through each circle it is in.
        std::string under = theme.background;
        for (size_t k : t.inside) {
            const Style& st = circle_styles[k];
            under = chart::mix(under, fill_of(theme, st, k), st.opacity.value_or(kFillOpacity));
        }
        std::string color = t.style.color ? t.style.color->hex() : chart::text_on(theme, under);
        svg::Font f = chart::font(theme, t.size, color, t.bold);
        double y = t.y + text::baseline_offset(t.size);
        for (const std::string& line : t.lines) {
            w.text(t.x, y, line, f, svg::Anchor::middle);
            y += text::line_height(t.size);
        }
    }
    return w.finish();
}

} // namespace mermaid::venn
