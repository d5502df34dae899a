// Draws a laid-out treemap: each box (sections before what they hold), section headers
// with name and total, leaves with their name and value centred.
#include "common/chart.h"
#include "common/text.h"
#include "treemap/model.h"

namespace mermaid::treemap {

std::string TreemapLayout::svg(const Theme& theme) const {
    svg::Writer w(this->w, h);
    w.rect(0, 0, this->w, h, 0, chart::filled(theme.background));
    if (!title.empty())
        w.text(title_x, title_y, title, chart::font(theme, title_font_size, theme.title_text),
               svg::Anchor::middle);
    for (const PlacedNode& b : boxes) {
        const BoxColors c = box_colors(b, theme);
        svg::Paint p;
        p.fill = c.fill;
        p.stroke = c.stroke;
        p.stroke_width = c.stroke_width;
        w.rect(b.x, b.y, b.w, b.h, 3, p);
        if (b.leaf) {
            if (!b.name.empty())
                w.text(b.name_at.x, b.name_at.y, b.name, chart::font(theme, b.name_size, c.text),
                       svg::Anchor::middle);
            if (!b.value.empty()) {
                svg::Font f = chart::font(theme, b.value_size, c.text);
                f.opacity = 0.85;
                w.text(b.value_at.x, b.value_at.y, b.value, f, svg::Anchor::middle);
            }
            continue;
        }
        if (!b.name.empty())
            w.text(b.name_at.x, b.name_at.y, b.name, chart::font(theme, b.name_size, c.text, true),
                   svg::Anchor::start);
        if (!b.value.empty()) {
            svg::Font f = chart::font(theme, b.value_size, c.text);
            f.italic = true;
            w.text(b.value_at.x, b.value_at.y, b.value, f, svg::Anchor::end);
        }
    }
    return w.finish();
}

} // namespace mermaid::treemap
