// Draws a laid-out flowchart: clusters, then links, then link labels, then nodes, so that
// lines run under the shapes they connect.
#include "common/contrast.h"
#include "common/graph_svg.h"
#include "common/text.h"
#include "flowchart/layout.h"

#include <cmath>

namespace mermaid::flowchart {
namespace {

void draw_text(svg::Writer& w, const TextBlock& t, Point centre, const svg::Font& font) {
    double lh = text::line_height(t.font_size);
    // The first baseline sits half a line below the block's top, plus the font's baseline offset.
    // Each line is centred on centre.x and moves down one line height.
    double y = centre.y - t.size.height / 2 + lh / 2 + text::baseline_offset(t.font_size);
    for (const std::string& line : t.lines) {
        w.text(centre.x, y, line, font, svg::Anchor::middle);
        y += lh;
    }
}

// Bold and italic default to off. The colour's alpha, when the style sets a colour, becomes the
// text's opacity.
svg::Font font_for(const Theme& theme, const TextBlock& t, const Style& st, std::string color) {
    svg::Font f;
    f.family = theme.font_family;
    f.size = t.font_size;
    f.color = std::move(color);
    f.bold = st.bold.value_or(false);
    f.italic = st.italic.value_or(false);
    if (st.color) f.opacity = st.color->alpha;
    return f;
}

std::string text_on(const Theme& theme, const Style& st, const std::string& normal) {
    return text_on_style(theme, st, normal);
}

// The link's path as configured: the layout's Bézier curve, or straight lines through the
// points where its pieces meet, or steps that turn at right angles between those points.
std::string curve_data(const Path& path, Curve curve) {
    // Smooth links, and paths shorter than one cubic piece, go through path_data unchanged.
    if (curve == Curve::smooth || path.size() < 4) return path_data(path);
    std::vector<Point> knots;
    // The path is a start point followed by three points per cubic piece, so every third point is
    // where pieces meet: 7 points give knots 0, 3 and 6.
    for (size_t i = 0; i < path.size(); i += 3)
        knots.push_back(path[i]);
    std::string d = "M" + svg::num(knots[0].x) + "," + svg::num(knots[0].y);
    // Steps turn half-way along the way the link mostly runs.
    bool across = std::abs(knots.back().x - knots[0].x) > std::abs(knots.back().y - knots[0].y);
    for (size_t i = 1; i < knots.size(); ++i) {
        const Point a = knots[i - 1], b = knots[i];
        if (curve == Curve::step && across) {
            double mid = (a.x + b.x) / 2;
            d += " L" + svg::num(mid) + "," + svg::num(a.y) + " L" + svg::num(mid) + "," +
                 svg::num(b.y);
        } else if (curve == Curve::step) {
            double mid = (a.y + b.y) / 2;
            d += " L" + svg::num(a.x) + "," + svg::num(mid) + " L" + svg::num(b.x) + "," +
                 svg::num(mid);
        }
        // For step links this closes the last leg of the turn. For straight links it is the only
        // segment drawn.
        d += " L" + svg::num(knots[i].x) + "," + svg::num(knots[i].y);
    }
    return d;
}

void draw_marker(svg::Writer& w, End e, Point tip, Point dir, const std::string& color,
                 double scale, double width) {
    // dir points along the link into the tip. The lengths below assume it has length 1.
    Point normal{-dir.y, dir.x};
    svg::Paint p;
    p.fill = color;
    p.stroke = color;
    p.stroke_width = 1;
    switch (e) {
    case End::arrow: {
        // The arrowhead is 9 long with a 9-wide base: 11.7 by 11.7 for thick links at scale 1.3.
        double len = 9 * scale, half = 4.5 * scale;
        Point base{tip.x - dir.x * len, tip.y - dir.y * len};
        w.polygon({tip,
                   {base.x + normal.x * half, base.y + normal.y * half},
                   {base.x - normal.x * half, base.y - normal.y * half}},
                  p);
        return;
    }
    case End::circle: {
        // Centring the circle 4 units back, its radius, puts its edge at the tip.
        Point c{tip.x - dir.x * 4, tip.y - dir.y * 4};
        w.ellipse(c.x, c.y, 4, 4, p);
        return;
    }
    case End::cross: {
        Point c{tip.x - dir.x * 4, tip.y - dir.y * 4};
        svg::Paint line;
        line.stroke = color;
        line.stroke_width = std::max(2.0, width);
        double s = 4;
        for (double sign : {1.0, -1.0}) {
            // The two strokes run along dir plus and minus normal, so they cross at c and lean 45
            // degrees to the link.
            Point a{c.x + (dir.x + sign * normal.x) * s, c.y + (dir.y + sign * normal.y) * s};
            Point b{c.x - (dir.x + sign * normal.x) * s, c.y - (dir.y + sign * normal.y) * s};
            w.line(a, b, line);
        }
        return;
    }
    case End::none:
        return;
    }
}

} // namespace

std::string FlowLayout::svg(const Theme& theme) const {
    svg::Writer w(width_, height_);
    svg::Paint bg;
    bg.fill = theme.background;
    w.rect(0, 0, width_, height_, 0, bg);

    if (!title.lines.empty()) {
        svg::Font f = font_for(theme, title, Style{}, theme.title_text);
        f.bold = true;
        draw_text(w, title, title_centre, f);
    }

    for (const PlacedCluster& c : clusters) {
        svg::Paint p = box_paint(c.style, theme.cluster_fill, theme.cluster_border, 1);
        w.rect(c.box.x, c.box.y, c.box.width, c.box.height, 4, p);
    }

    for (const PlacedEdge& e : edges) {
        // Links with fewer than four path points are skipped along with their markers.
        if (e.stroke == Stroke::invisible || e.path.size() < 4) continue;
        std::string color = hex_or(e.style.stroke, theme.line);
        svg::Paint p;
        p.stroke = color;
        p.stroke_width = e.style.stroke_width.value_or(e.stroke == Stroke::thick ? 3 : 1.5);
        if (e.stroke == Stroke::dotted) p.dasharray = "3 4";
        // A dash pattern set in the style replaces the dotted default.
        if (e.style.dasharray) p.dasharray = *e.style.dasharray;
        if (e.style.stroke) p.stroke_opacity = e.style.stroke->alpha;
        w.path(curve_data(e.path, curve), p);
        // Markers take the style's stroke colour when one is set, otherwise the theme's arrowhead
        // colour.
        std::string marker = e.style.stroke ? color : theme.arrowhead;
        double scale = e.stroke == Stroke::thick ? 1.3 : 1;
        draw_marker(w, e.end, e.head, e.head_dir, marker, scale, p.stroke_width);
        draw_marker(w, e.start, e.tail, e.tail_dir, marker, scale, p.stroke_width);
    }

    // Subgraph titles go over the links, on a patch of the subgraph's fill, so that a
    // link entering the box never runs through the words.
    for (const PlacedCluster& c : clusters) {
        if (c.title.lines.empty()) continue;
        // The title is centred across the box, with its top 6 units below the box's top edge.
        Point centre{c.box.x + c.box.width / 2, c.box.y + 6 + c.title.size.height / 2};
        svg::Paint patch;
        patch.fill = hex_or(c.style.fill, theme.cluster_fill);
        if (c.style.fill) patch.fill_opacity = c.style.fill->alpha;
        w.rect(centre.x - c.title.size.width / 2 - 4, centre.y - c.title.size.height / 2,
               c.title.size.width + 8, c.title.size.height, 3, patch);
        draw_text(w, c.title, centre,
                  font_for(theme, c.title, c.style, text_on(theme, c.style, theme.cluster_title)));
    }

    for (const PlacedEdge& e : edges) {
        if (!e.has_label || e.stroke == Stroke::invisible) continue;
        svg::Paint p;
        p.fill = theme.edge_label_background;
        p.fill_opacity = 0.92;
        // The label's backing is 92% opaque and 4 units wider and 1 unit taller on each side than
        // the text.
        w.rect(e.label_centre.x - e.label.size.width / 2 - 4,
               e.label_centre.y - e.label.size.height / 2 - 1, e.label.size.width + 8,
               e.label.size.height + 2, 3, p);
        draw_text(w, e.label, e.label_centre,
                  font_for(theme, e.label, e.style, hex_or(e.style.color, theme.edge_label_text)));
    }

    for (const PlacedNode& n : nodes) {
        svg::Paint p;
        p.fill = hex_or(n.style.fill, theme.node_fill);
        p.stroke = hex_or(n.style.stroke, theme.node_border);
        p.stroke_width = n.style.stroke_width.value_or(1.2);
        if (n.style.fill) p.fill_opacity = n.style.fill->alpha;
        if (n.style.stroke) p.stroke_opacity = n.style.stroke->alpha;
        if (n.style.dasharray) p.dasharray = *n.style.dasharray;
        // The style's opacity scales the fill and stroke opacities already taken from the colours.
        if (n.style.opacity) {
            p.fill_opacity *= *n.style.opacity;
            p.stroke_opacity *= *n.style.opacity;
        }
        if (n.shape == Shape::text) p.stroke = "none", p.fill = "none";
        // The accent, used for filled markers and the bolt, is the node's stroke colour or the
        // theme's line colour.
        draw_shape(w, n.shape, n.centre, n.size, p, hex_or(n.style.stroke, theme.line),
                   n.label.size.height);
        if (!n.label.lines.empty()) {
            // The label is moved off the node's centre by label_offset for shapes whose body is
            // off-centre.
            Point off = label_offset(n.shape, n.size, n.label.size.height);
            draw_text(w, n.label, {n.centre.x + off.x, n.centre.y + off.y},
                      font_for(theme, n.label, n.style, text_on(theme, n.style, theme.node_text)));
        }
    }
    return w.finish();
}

} // namespace mermaid::flowchart
