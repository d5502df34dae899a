// Draws a laid-out class diagram: namespaces, then lines and their markers, labels, and
// the class boxes and notes on top.
#include "class/layout.h"
#include "common/chart.h"
#include "common/graph_svg.h"
#include "common/text.h"

namespace mermaid::classdiagram {
namespace {

using chart::font;

// The marker at an end whose tip touches the box at `tip`; dir points into the box.
void draw_end(svg::Writer& w, End e, Point tip, Point dir, const Theme& theme,
              const std::string& color) {
    Point n{-dir.y, dir.x};
    auto at = [&](double back, double side) {
        return Point{tip.x - dir.x * back + n.x * side, tip.y - dir.y * back + n.y * side};
    };
    svg::Paint p;
    p.stroke = color;
    p.stroke_width = 1.2;
    switch (e) {
    case End::inheritance:
        p.fill = theme.background;
        w.polygon({tip, at(14, 7), at(14, -7)}, p);
        return;
    case End::composition:
    case End::aggregation:
        p.fill = e == End::composition ? color : theme.background;
        w.polygon({tip, at(9, 5), at(18, 0), at(9, -5)}, p);
        return;
    case End::arrow: {
        Point a = at(10, 5), b = at(10, -5);
        w.path("M" + svg::num(a.x) + "," + svg::num(a.y) + " L" + svg::num(tip.x) + "," +
                   svg::num(tip.y) + " L" + svg::num(b.x) + "," + svg::num(b.y),
               p);
        return;
    }
    case End::lollipop: {
        p.fill = theme.background;
        Point c = at(6, 0);
        w.ellipse(c.x, c.y, 6, 6, p);
        return;
    }
    case End::none:
        return;
    }
}

void draw_member(svg::Writer& w, const PlacedMember& m, double x, double baseline, svg::Font f) {
    f.italic = m.is_abstract;
    w.text(x, baseline, m.text, f, svg::Anchor::start);
    if (m.is_static) {
        // Underlining is drawn as a line: text decorations are not reliably drawn.
        svg::Paint u;
        u.stroke = f.color;
        u.stroke_width = 1;
        double width = text::width(m.text, f.size);
        w.line({x, baseline + 2}, {x + width, baseline + 2}, u);
    }
}

} // namespace

std::string ClassLayout::svg(const Theme& theme) const {
    svg::Writer w(width_, height_);
    draw_backdrop(w, theme);

    for (const PlacedNamespace& ns : namespaces) {
        svg::Paint p;
        p.fill = theme.cluster_fill;
        p.stroke = theme.cluster_border;
        w.rect(ns.box.x, ns.box.y, ns.box.width, ns.box.height, 4, p);
    }

    for (const PlacedRelation& r : relations) {
        if (r.path.size() < 4) continue;
        svg::Paint p;
        p.stroke = r.note_link ? theme.note_border : theme.line;
        p.stroke_width = r.note_link ? 1 : 1.3;
        if (r.dashed) p.dasharray = r.note_link ? "2 3" : "5 4";
        w.path(path_data(r.path), p);
        draw_end(w, r.tail_end, r.tail, r.tail_dir, theme, theme.line);
        draw_end(w, r.head_end, r.head, r.head_dir, theme, theme.line);
    }
    for (const PlacedRelation& r : relations) {
        svg::Font small = font(theme, theme.small_font_size, theme.edge_label_text);
        if (!r.tail_cardinality.lines.empty())
            draw_centred(w, r.tail_cardinality, r.tail_cardinality_centre, small);
        if (!r.head_cardinality.lines.empty())
            draw_centred(w, r.head_cardinality, r.head_cardinality_centre, small);
        if (r.label.lines.empty()) continue;
        svg::Paint p;
        p.fill = theme.edge_label_background;
        p.fill_opacity = 0.92;
        w.rect(r.label_centre.x - r.label.width / 2 - 4, r.label_centre.y - r.label.height / 2 - 1,
               r.label.width + 8, r.label.height + 2, 3, p);
        draw_centred(w, r.label, r.label_centre, font(theme, font_size, theme.edge_label_text));
    }

    // Namespace titles go over the lines, on a patch of the namespace's fill, so that a
    // line entering the frame never runs through the words.
    for (const PlacedNamespace& ns : namespaces) {
        Point centre{ns.box.x + ns.box.width / 2, ns.box.y + 6 + ns.title.height / 2};
        svg::Paint patch;
        patch.fill = theme.cluster_fill;
        w.rect(centre.x - ns.title.width / 2 - 4, centre.y - ns.title.height / 2,
               ns.title.width + 8, ns.title.height, 3, patch);
        draw_centred(w, ns.title, centre, font(theme, font_size, theme.cluster_title, true));
    }

    const double lh = text::line_height(font_size);
    const double small_lh = text::line_height(theme.small_font_size);
    for (const PlacedClass& c : classes) {
        svg::Paint p = box_paint(c.style, theme.node_fill, theme.node_border, 1.2);
        w.rect(c.box.x, c.box.y, c.box.width, c.box.height, 3, p);
        svg::Paint divider;
        divider.stroke = p.stroke;
        divider.stroke_width = 1;
        double y1 = c.box.y + c.header_height, y2 = y1 + c.attributes_height;
        w.line({c.box.x, y1}, {c.box.right(), y1}, divider);
        w.line({c.box.x, y2}, {c.box.right(), y2}, divider);

        std::string text_color = text_on_style(theme, c.style, theme.node_text);
        double cx = c.box.x + c.box.width / 2;
        double y = c.box.y + kCompartmentPadding + 2;
        svg::Font small = font(theme, theme.small_font_size, text_color);
        for (const std::string& a : c.annotations) {
            w.text(cx, y + small_lh / 2 + text::baseline_offset(small.size), a, small,
                   svg::Anchor::middle);
            y += small_lh;
        }
        draw_centred(w, c.name, {cx, y + c.name.height / 2},
                     font(theme, font_size, text_color, true));

        svg::Font mf = font(theme, font_size, text_color);
        double x = c.box.x + kClassPadding;
        y = y1 + kCompartmentPadding;
        for (const PlacedMember& m : c.attributes) {
            draw_member(w, m, x, y + lh / 2 + text::baseline_offset(font_size), mf);
            y += lh;
        }
        y = y2 + kCompartmentPadding;
        for (const PlacedMember& m : c.methods) {
            draw_member(w, m, x, y + lh / 2 + text::baseline_offset(font_size), mf);
            y += lh;
        }
    }

    for (const PlacedNote& n : notes) {
        svg::Paint p;
        p.fill = theme.note_fill;
        p.stroke = theme.note_border;
        w.rect(n.box.x, n.box.y, n.box.width, n.box.height, 2, p);
        draw_centred(w, n.text, {n.box.x + n.box.width / 2, n.box.y + n.box.height / 2},
                     font(theme, font_size, theme.text));
    }
    return w.finish();
}

} // namespace mermaid::classdiagram
