// Draws a laid-out requirement diagram: relationship lines (solid with a crossed circle at
// the container for "contains", dashed with an open arrow at the target otherwise), their
// labels, then the boxes with stereotype, name and fields.
#include "common/chart.h"
#include "common/graph_svg.h"
#include "common/text.h"
#include "requirement/layout.h"

namespace mermaid::requirement {
namespace {

using chart::font;

// The circle is centred one radius back from the tip along dir, so its rim touches the tip; dir is
// treated as unit length. The background fill hides the end of the line underneath. Two diameters,
// one along dir and one along its perpendicular n, draw the cross.
void draw_contains(svg::Writer& w, Point tip, Point dir, const Theme& theme) {
    Point c{tip.x - dir.x * kContainsRadius, tip.y - dir.y * kContainsRadius};
    svg::Paint p;
    p.stroke = theme.line;
    p.stroke_width = 1.3;
    p.fill = theme.background;
    w.ellipse(c.x, c.y, kContainsRadius, kContainsRadius, p);
    Point n{-dir.y, dir.x};
    const double r = kContainsRadius;
    w.line({c.x - dir.x * r, c.y - dir.y * r}, {c.x + dir.x * r, c.y + dir.y * r}, p);
    w.line({c.x - n.x * r, c.y - n.y * r}, {c.x + n.x * r, c.y + n.y * r}, p);
}

// Draws an open chevron whose two arms end 11 units back from the tip and 6 units to either side
// of the line. n is dir turned a quarter turn and gives the sideways offset.
void draw_arrow(svg::Writer& w, Point tip, Point dir, const Theme& theme) {
    Point n{-dir.y, dir.x};
    auto at = [&](double back, double side) {
        return Point{tip.x - dir.x * back + n.x * side, tip.y - dir.y * back + n.y * side};
    };
    Point a = at(11, 6), b = at(11, -6);
    svg::Paint p;
    p.stroke = theme.arrowhead;
    p.stroke_width = 1.3;
    w.path("M" + svg::num(a.x) + "," + svg::num(a.y) + " L" + svg::num(tip.x) + "," +
               svg::num(tip.y) + " L" + svg::num(b.x) + "," + svg::num(b.y),
           p);
}

} // namespace

// Layers are drawn in order so that each covers the one before it: all lines and markers first,
// then every label over the lines, then the boxes over the line ends.
std::string RequirementLayout::svg(const Theme& theme) const {
    svg::Writer w(width_, height_);
    draw_backdrop(w, theme);

    for (const PlacedRelation& r : relations) {
        // Paths with fewer than four entries are not drawn, and the label loop below skips the
        // same relations.
        if (r.path.size() < 4) continue;
        svg::Paint p;
        p.stroke = theme.line;
        p.stroke_width = 1.3;
        // "contains" is drawn solid with its marker at the tail, at the container. Every other
        // kind is dashed with an arrow at the head.
        if (r.kind != RelationKind::contains) p.dasharray = "6 4";
        w.path(path_data(r.path), p);
        if (r.kind == RelationKind::contains)
            draw_contains(w, r.tail, r.tail_dir, theme);
        else
            draw_arrow(w, r.head, r.head_dir, theme);
    }
    for (const PlacedRelation& r : relations) {
        if (r.path.size() < 4) continue;
        svg::Paint p;
        p.fill = theme.edge_label_background;
        p.fill_opacity = 0.92;
        // The label's backing rectangle extends 4 units past the text on each side and 1 unit
        // above and below, with a corner radius of 3.
        w.rect(r.label_centre.x - r.label.width / 2 - 4, r.label_centre.y - r.label.height / 2 - 1,
               r.label.width + 8, r.label.height + 2, 3, p);
        draw_centred(w, r.label, r.label_centre,
                     font(theme, small_font_size, theme.edge_label_text));
    }

    // Each box is a stereotype line in the small font, then the name, then, if there are fields, a
    // divider at header_height with one field per line below it.
    const double lh = text::line_height(font_size);
    const double small_lh = text::line_height(small_font_size);
    for (const PlacedNode& n : nodes) {
        svg::Paint p = box_paint(n.style, theme.node_fill, theme.node_border, 1.2);
        w.rect(n.box.x, n.box.y, n.box.width, n.box.height, 3, p);
        // The text takes the colour that reads on the box's fill unless the style sets one.
        std::string color = n.style.color ? n.style.color->hex() : chart::text_on(theme, p.fill);
        double cx = n.box.x + n.box.width / 2;
        double y = n.box.y + kSectionPadding;
        svg::Font stereo = font(theme, small_font_size, color);
        stereo.opacity = 0.8;
        w.text(cx, y + small_lh / 2 + text::baseline_offset(small_font_size), n.stereotype, stereo,
               svg::Anchor::middle);
        y += small_lh;
        draw_centred(w, n.name, {cx, y + n.name.height / 2}, font(theme, font_size, color, true));
        // A box without fields gets no divider.
        if (n.fields.empty()) continue;
        svg::Paint divider;
        divider.stroke = p.stroke;
        divider.stroke_width = 1;
        double top = n.box.y + n.header_height;
        w.line({n.box.x, top}, {n.box.right(), top}, divider);
        y = top + kSectionPadding;
        svg::Font f = font(theme, font_size, color);
        for (const std::string& line : n.fields) {
            w.text(n.box.x + kBoxPadding, y + lh / 2 + text::baseline_offset(font_size), line, f,
                   svg::Anchor::start);
            y += lh;
        }
    }
    return w.finish();
}

} // namespace mermaid::requirement
