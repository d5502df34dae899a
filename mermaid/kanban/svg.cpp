// Draws a laid-out board: tinted columns in the chart colours, white cards with a bar in
// the priority's colour at their left edge, and the ticket and assignee under the text.
#include "common/chart.h"
#include "common/text.h"
#include "kanban/model.h"

namespace mermaid::kanban {
namespace {

// Red for the most urgent, orange, then blues for the ones that can wait.
std::string priority_color(const Theme& theme, Priority p) {
    switch (p) {
    case Priority::very_high:
        return chart::series_color(theme, 4);
    case Priority::high:
        return chart::series_color(theme, 7);
    case Priority::low:
        return chart::series_color(theme, 1);
    case Priority::very_low:
        return chart::mix(chart::series_color(theme, 1), theme.background, 0.5);
    case Priority::none:
        break;
    }
    return {};
}

} // namespace

std::string BoardLayout::svg(const Theme& theme) const {
    svg::Writer w(this->w, h);
    w.rect(0, 0, this->w, h, 0, chart::filled(theme.background));
    const double lh = text::line_height(font_size);
    for (size_t ci = 0; ci < columns.size(); ++ci) {
        const PlacedColumn& c = columns[ci];
        std::string fill = chart::mix(chart::series_color(theme, ci), theme.background, 0.75);
        w.rect(c.x, c.y, c.w, c.h, 6, chart::filled(fill));
        svg::Font title = chart::font(theme, font_size, chart::text_on(theme, fill), true);
        double y = c.y + 8 + text::baseline_offset(font_size) + lh / 2;
        for (const std::string& line : c.title) {
            w.text(c.x + c.w / 2, y, line, title, svg::Anchor::middle);
            y += lh;
        }
        svg::Paint card;
        card.fill = theme.background;
        card.stroke = theme.node_border;
        const svg::Font body =
            chart::font(theme, font_size, chart::text_on(theme, theme.background));
        svg::Font meta = chart::font(theme, small_font_size, theme.text);
        meta.opacity = 0.8;
        for (const PlacedCard& k : c.cards) {
            w.rect(k.x, k.y, k.w, k.h, 4, card);
            if (k.priority != Priority::none)
                w.rect(k.x, k.y + 1, 4, k.h - 2, 1.5,
                       chart::filled(priority_color(theme, k.priority)));
            double ty = k.y + 8 + lh / 2 + text::baseline_offset(font_size);
            for (const std::string& line : k.lines) {
                w.text(k.x + 10, ty, line, body, svg::Anchor::start);
                ty += lh;
            }
            if (!k.ticket.empty() || !k.assigned.empty()) {
                double my = ty - lh / 2 - text::baseline_offset(font_size) + 4 +
                            text::line_height(small_font_size) / 2 +
                            text::baseline_offset(small_font_size);
                if (!k.ticket.empty())
                    w.text(k.x + 10, my, "#" + k.ticket, meta, svg::Anchor::start);
                if (!k.assigned.empty())
                    w.text(k.x + k.w - 10, my, k.assigned, meta, svg::Anchor::end);
            }
        }
    }
    return w.finish();
}

} // namespace mermaid::kanban
