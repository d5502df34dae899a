// Draws a laid-out entity-relationship diagram: relationship lines with their crow's-foot
// ends, their labels, and the entity tables on top.
#include "common/chart.h"
#include "common/graph_svg.h"
#include "common/text.h"
#include "er/layout.h"

namespace mermaid::er {
namespace {

using chart::font;

// The cardinality drawn where a line meets a box at `tip`; dir points into the box.
void draw_end(svg::Writer& w, Cardinality card, Point tip, Point dir, const Theme& theme) {
    // n is dir turned a quarter turn, so at(back, side) steps back from the tip against dir and
    // then sideways across the line; with a unit dir both are distances in pixels.
    Point n{-dir.y, dir.x};
    auto at = [&](double back, double side) {
        return Point{tip.x - dir.x * back + n.x * side, tip.y - dir.y * back + n.y * side};
    };
    svg::Paint line;
    line.stroke = theme.line;
    line.stroke_width = 1.3;
    // A bar is a 14-wide stroke across the line, `back` units from the box edge.
    auto bar = [&](double back) { w.line(at(back, 7), at(back, -7), line); };
    auto ring = [&](double back) {
        svg::Paint p = line;
        // Filled with the background so the relationship line does not show through the ring.
        p.fill = theme.background;
        Point c = at(back, 0);
        w.ellipse(c.x, c.y, 5, 5, p);
    };
    // Three strokes from an apex 15 back, out to the box edge at 8 either side and in the middle,
    // so the foot opens where it meets the box.
    auto crow = [&]() {
        Point apex = at(15, 0);
        for (double side : {8.0, 0.0, -8.0})
            w.line(apex, at(0, side), line);
    };
    // Marks are placed from the box outwards: exactly_one has bars at 8 and 14, and zero_or_more
    // has the crow, whose apex is at 15, then a ring at 20 just beyond it. There is no default, so
    // a value outside these four draws nothing.
    switch (card) {
    case Cardinality::exactly_one:
        bar(8), bar(14);
        return;
    case Cardinality::zero_or_one:
        bar(8), ring(19);
        return;
    case Cardinality::one_or_more:
        crow(), bar(19);
        return;
    case Cardinality::zero_or_more:
        crow(), ring(20);
        return;
    }
}

void draw_entity(svg::Writer& w, const Theme& theme, const PlacedEntity& e, double fs) {
    const Box& b = e.box;
    svg::Paint p = box_paint(e.style, theme.node_fill, theme.node_border, 1.2);
    w.rect(b.x, b.y, b.width, b.height, 3, p);
    std::string color = text_on_style(theme, e.style, theme.node_text);
    draw_centred(w, e.name, {b.x + b.width / 2, b.y + e.header_height / 2},
                 font(theme, fs, color, true));
    // An entity with no attributes is just its header.
    if (e.attributes.empty()) return;

    svg::Paint grid;
    grid.stroke = p.stroke;
    grid.stroke_width = 1;
    svg::Font f = font(theme, fs, color);
    double y = b.y + e.header_height;
    for (size_t i = 0; i < e.attributes.size(); ++i) {
        if (i % 2 == 0) {
            // Every other row on the row colour, so that wide tables stay easy to follow.
            svg::Paint row;
            row.fill = theme.row_fill;
            // A styled fill shows through half-transparent stripes; otherwise the stripe is
            // opaque.
            row.fill_opacity = e.style.fill ? 0.5 : 1;
            // Inset by 0.6 on each side, so the stripe stays inside the 1.2-wide border.
            w.rect(b.x + 0.6, y, b.width - 1.2, e.row_height, 0, row);
        }
        // A rule at the top of every row; the first one also separates the header from the rows.
        w.line({b.x, y}, {b.right(), y}, grid);
        const Attribute& a = e.attributes[i];
        std::string keys;
        // Keys joined with ", ", e.g. {"PK", "FK"} gives "PK, FK".
        for (const std::string& k : a.keys)
            keys += (keys.empty() ? "" : ", ") + k;
        // The order type, name, keys, comment matches the offsets in e.columns; empty cells are
        // not drawn.
        const std::string* cells[4] = {&a.type, &a.name, &keys, &a.comment};
        double baseline = y + e.row_height / 2 + text::baseline_offset(fs);
        for (int c = 0; c < 4; ++c)
            if (!cells[c]->empty())
                w.text(b.x + e.columns[c] + 10, baseline, *cells[c], f, svg::Anchor::start);
        y += e.row_height;
    }
    // Column 0 starts at the box's left edge, so dividers start at 1; a column with no width or
    // offset gets none, which avoids a line on the border or doubled lines.
    for (int c = 1; c < 4; ++c)
        if (e.column_widths[c] > 0 && e.columns[c] > 0)
            w.line({b.x + e.columns[c], b.y + e.header_height}, {b.x + e.columns[c], b.bottom()},
                   grid);
}

} // namespace

// Lines go first, then labels, then entities, so entities cover line ends and labels sit above
// every line.
std::string ErLayout::svg(const Theme& theme) const {
    svg::Writer w(width_, height_);
    draw_backdrop(w, theme);

    for (const PlacedRelationship& r : relationships) {
        // A relationship whose path has fewer than four points gets neither a line nor a label.
        if (r.path.size() < 4) continue;
        svg::Paint p;
        p.stroke = theme.line;
        p.stroke_width = 1.3;
        // Non-identifying relationships are dashed.
        if (!r.identifying) p.dasharray = "6 4";
        w.path(path_data(r.path), p);
        draw_end(w, r.a_end, r.a_point, r.a_dir, theme);
        draw_end(w, r.b_end, r.b_point, r.b_dir, theme);
    }
    // A second loop, so each label's backing covers all relationship lines, not only those drawn
    // before it.
    for (const PlacedRelationship& r : relationships) {
        if (r.label.lines.empty() || r.path.size() < 4) continue;
        svg::Paint p;
        p.fill = theme.edge_label_background;
        p.fill_opacity = 0.92;
        // The backing extends the label by 4 on each side horizontally and 1 vertically, centred
        // on label_centre.
        w.rect(r.label_centre.x - r.label.width / 2 - 4, r.label_centre.y - r.label.height / 2 - 1,
               r.label.width + 8, r.label.height + 2, 3, p);
        draw_centred(w, r.label, r.label_centre,
                     font(theme, theme.small_font_size, theme.edge_label_text));
    }
    for (const PlacedEntity& e : entities)
        draw_entity(w, theme, e, font_size);
    return w.finish();
}

} // namespace mermaid::er
