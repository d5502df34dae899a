// Places a board: columns of one width side by side, each with its title on top and its
// cards stacked below; every column is as tall as the tallest so the board reads as one.
#include "common/text.h"
#include "kanban/model.h"

#include <algorithm>
#include <cmath>

namespace mermaid::kanban {
namespace {

constexpr double kColumnWidth = 210;
constexpr double kColumnGap = 10;
constexpr double kPad = 8;      // inside a column, around its cards
constexpr double kCardPad = 10; // inside a card, around its text
constexpr double kCardGap = 8;

} // namespace

std::unique_ptr<Layout> Board::layout(const LayoutConfig& config, const Theme& theme) const {
    auto l = std::make_unique<BoardLayout>();
    const double pad = config.diagram_padding;
    const double fs = theme.font_size;
    const double small = theme.small_font_size;
    l->font_size = fs;
    l->small_font_size = small;
    const double lh = text::line_height(fs);
    const double card_w = kColumnWidth - 2 * kPad;
    const double text_w = card_w - 2 * kCardPad;

    double tallest = 0;
    double title_h = lh;
    for (const Column& c : columns) {
        PlacedColumn pc;
        pc.title = text::wrap(c.title, fs, kColumnWidth - 2 * kPad, true);
        title_h = std::max(title_h, pc.title.size() * lh);
        l->columns.push_back(std::move(pc));
    }
    for (size_t ci = 0; ci < columns.size(); ++ci) {
        PlacedColumn& pc = l->columns[ci];
        pc.x = pad + ci * (kColumnWidth + kColumnGap);
        pc.y = pad;
        pc.w = kColumnWidth;
        double y = pc.y + kPad + title_h + kPad;
        for (const Card& c : columns[ci].cards) {
            PlacedCard card;
            card.x = pc.x + kPad;
            card.y = y;
            card.w = card_w;
            card.lines = text::wrap(c.text, fs, text_w);
            card.priority = c.priority;
            double h = card.lines.size() * lh;
            if (!c.ticket.empty() || !c.assigned.empty()) {
                // Ticket left, assignee right; each keeps to its share of the line.
                double share = c.ticket.empty() || c.assigned.empty() ? text_w : text_w / 2 - 4;
                auto fit = [&](const std::string& s) {
                    std::vector<std::string> w = text::wrap(s, small, share);
                    return w.empty() ? std::string() : w[0] + (w.size() > 1 ? "…" : "");
                };
                card.ticket = fit(c.ticket);
                card.assigned = fit(c.assigned);
                h += text::line_height(small) + 4;
            }
            card.h = h + 2 * kCardPad - 4;
            y += card.h + kCardGap;
            pc.cards.push_back(std::move(card));
        }
        pc.h = y - pc.y + kPad - (pc.cards.empty() ? 0 : kCardGap);
        tallest = std::max(tallest, pc.h);
    }
    for (PlacedColumn& pc : l->columns)
        pc.h = std::max(tallest, title_h + 2 * kPad + 20);
    double right = columns.empty() ? pad : l->columns.back().x + kColumnWidth;
    l->w = std::ceil(right + pad);
    l->h = std::ceil(pad + (l->columns.empty() ? 0 : l->columns[0].h) + pad);
    return l;
}

} // namespace mermaid::kanban
