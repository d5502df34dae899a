// Draws a laid-out state diagram: composite boxes and regions, then transitions and their
// labels, then states and notes on top.
#include "common/chart.h"
#include "common/graph_svg.h"
#include "common/text.h"
#include "state/layout.h"

namespace mermaid::state {
namespace {

using chart::font;

svg::Paint state_paint(const Theme& theme, const Style& st) {
    return box_paint(st, theme.node_fill, theme.node_border, 1.2);
}

void draw_state(svg::Writer& w, const Theme& theme, const PlacedState& s, double font_size) {
    const Box& b = s.box;
    Point c = b.centre();
    svg::Paint dark;
    dark.fill = hex_or(s.style.fill, theme.text);
    switch (s.kind) {
    case Kind::start:
        w.ellipse(c.x, c.y, b.width / 2, b.height / 2, dark);
        return;
    case Kind::end: {
        svg::Paint ring;
        ring.fill = theme.background;
        ring.stroke = theme.text;
        ring.stroke_width = 1.5;
        w.ellipse(c.x, c.y, b.width / 2 - 0.75, b.height / 2 - 0.75, ring);
        w.ellipse(c.x, c.y, b.width / 2 - 4, b.height / 2 - 4, dark);
        return;
    }
    case Kind::choice:
        w.polygon({{c.x, b.y}, {b.right(), c.y}, {c.x, b.bottom()}, {b.x, c.y}},
                  state_paint(theme, s.style));
        return;
    case Kind::fork:
    case Kind::join:
        w.rect(b.x, b.y, b.width, b.height, 2, dark);
        return;
    case Kind::normal:
        break;
    }
    svg::Paint p = state_paint(theme, s.style);
    w.rect(b.x, b.y, b.width, b.height, 8, p);
    std::string color = text_on_style(theme, s.style, theme.node_text);
    // classDef and style may set the weight and slant as well as colours.
    svg::Font f = font(theme, font_size, color, s.style.bold.value_or(false));
    f.italic = s.style.italic.value_or(false);
    if (s.descriptions.lines.empty()) {
        draw_centred(w, s.name, c, f);
        return;
    }
    double divider = b.y + s.name.height + 10;
    draw_centred(w, s.name, {c.x, b.y + 5 + s.name.height / 2}, [&] {
        svg::Font name = font(theme, font_size, color, true);
        name.italic = f.italic;
        return name;
    }());
    svg::Paint line;
    line.stroke = p.stroke;
    w.line({b.x, divider}, {b.right(), divider}, line);
    draw_centred(w, s.descriptions, {c.x, divider + 8 + s.descriptions.height / 2}, f);
}

} // namespace

std::string StateLayout::svg(const Theme& theme) const {
    svg::Writer w(width_, height_);
    draw_backdrop(w, theme);

    for (const PlacedComposite& c : composites) {
        if (c.region) {
            svg::Paint p;
            p.fill = theme.background;
            p.fill_opacity = 0.6;
            p.stroke = theme.cluster_border;
            p.dasharray = "5 4";
            w.rect(c.box.x, c.box.y, c.box.width, c.box.height, 0, p);
            continue;
        }
        svg::Paint p;
        p.fill = hex_or(c.style.fill, theme.cluster_fill);
        p.stroke = hex_or(c.style.stroke, theme.node_border);
        p.stroke_width = 1.2;
        w.rect(c.box.x, c.box.y, c.box.width, c.box.height, 6, p);
    }

    for (const PlacedTransition& t : transitions) {
        if (t.path.size() < 4) continue;
        svg::Paint p;
        p.stroke = t.note_link ? theme.note_border : theme.line;
        p.stroke_width = t.note_link ? 1 : 1.3;
        if (t.note_link) p.dasharray = "2 3";
        w.path(path_data(t.path), p);
        if (t.note_link) continue;
        Point dir = t.head_dir, n{-dir.y, dir.x};
        Point base{t.head.x - dir.x * 9, t.head.y - dir.y * 9};
        svg::Paint head;
        head.fill = theme.arrowhead;
        head.stroke = theme.arrowhead;
        w.polygon({t.head,
                   {base.x + n.x * 4.5, base.y + n.y * 4.5},
                   {base.x - n.x * 4.5, base.y - n.y * 4.5}},
                  head);
    }

    // Composite titles go over the lines, with a divider under them, so that a line
    // entering the box never runs through the words.
    for (const PlacedComposite& c : composites) {
        if (c.region || c.title.lines.empty()) continue;
        svg::Paint band;
        band.fill = hex_or(c.style.fill, theme.cluster_fill);
        w.rect(c.box.x + 1, c.box.y + 1, c.box.width - 2, c.title_height - 1, 5, band);
        svg::Paint line;
        line.stroke = hex_or(c.style.stroke, theme.node_border);
        w.line({c.box.x, c.box.y + c.title_height}, {c.box.right(), c.box.y + c.title_height},
               line);
        draw_centred(w, c.title, {c.box.x + c.box.width / 2, c.box.y + c.title_height / 2},
                     font(theme, font_size, text_on_style(theme, c.style, theme.cluster_title)));
    }

    for (const PlacedTransition& t : transitions) {
        if (t.label.lines.empty() || t.path.size() < 4) continue;
        svg::Paint p;
        p.fill = theme.edge_label_background;
        p.fill_opacity = 0.92;
        w.rect(t.label_centre.x - t.label.width / 2 - 4, t.label_centre.y - t.label.height / 2 - 1,
               t.label.width + 8, t.label.height + 2, 3, p);
        draw_centred(w, t.label, t.label_centre, font(theme, font_size, theme.edge_label_text));
    }

    for (const PlacedState& s : states)
        draw_state(w, theme, s, font_size);

    for (const PlacedNote& n : notes) {
        svg::Paint p;
        p.fill = theme.note_fill;
        p.stroke = theme.note_border;
        w.rect(n.box.x, n.box.y, n.box.width, n.box.height, 2, p);
        draw_centred(w, n.text, n.box.centre(), font(theme, font_size, theme.text));
    }
    return w.finish();
}

} // namespace mermaid::state
