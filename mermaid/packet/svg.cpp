// Draws a laid-out packet: the boxes with their names, and over each box the numbers of
// its first and last bit (one number over a single bit).
#include "common/chart.h"
#include "common/text.h"
#include "packet/model.h"

namespace mermaid::packet {

std::string PacketLayout::svg(const Theme& theme) const {
    svg::Writer w(this->w, h);
    w.rect(0, 0, this->w, h, 0, chart::filled(theme.background));
    if (!title.empty())
        w.text(title_x, title_y, title, chart::font(theme, title_font_size, theme.title_text, true),
               svg::Anchor::middle);
    svg::Paint box;
    box.fill = theme.node_fill;
    box.stroke = theme.node_border;
    const svg::Font label = chart::font(theme, 0, chart::text_on(theme, theme.node_fill));
    const svg::Font bits = chart::font(theme, bit_font_size, theme.text);
    for (const Box& b : boxes) {
        w.rect(b.x, b.y, b.w, b.h, 2, box);
        svg::Font f = label;
        f.size = b.font_size;
        chart::centred_lines(w, b.lines, b.x + b.w / 2, b.y + b.h / 2, f);
        double by = b.y - bit_gap;
        if (b.first_bit == b.last_bit) {
            w.text(b.x + b.w / 2, by, std::to_string(b.first_bit), bits, svg::Anchor::middle);
        } else {
            w.text(b.x, by, std::to_string(b.first_bit), bits, svg::Anchor::start);
            w.text(b.x + b.w, by, std::to_string(b.last_bit), bits, svg::Anchor::end);
        }
    }
    return w.finish();
}

} // namespace mermaid::packet
