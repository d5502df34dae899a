// Draws a laid-out architecture diagram: group frames with their icon and title, the
// edges, and each service as an icon tile with its title under it. The built-in icons
// (cloud, database, disk, internet, server) are simple line drawings of our own; an icon
// this library does not have is a plain tile of the same size.
#include "architecture/model.h"
#include "common/chart.h"
#include "common/straight_links.h"
#include "common/text.h"

#include <cmath>

namespace mermaid::architecture {
namespace {

// Draws the icon's glyph inside the square (x, y, s, s) with lines of `ink`.
void glyph(svg::Writer& w, Icon icon, double x, double y, double s, const std::string& ink) {
    // Stroke width grows with the tile at one unit per 28 units of side, with a floor of 1.2, so a
    // 56-unit tile gets 2 and anything under about 34 stays at 1.2.
    svg::Paint line;
    line.stroke = ink;
    line.stroke_width = std::max(1.2, s / 28);
    svg::Paint solid = chart::filled(ink);
    // Every glyph is laid out in multiples of u around the centre and keeps within about 2.6u of
    // it, which leaves a margin of roughly a sixth of the tile on each side.
    const double cx = x + s / 2, cy = y + s / 2, u = s / 8; // u: one eighth of the tile
    auto n = [](double v) { return svg::num(v); };
    switch (icon) {
    case Icon::cloud: {
        // Three bumps on a flat base.
        std::string d = "M" + n(cx - 2.6 * u) + "," + n(cy + 1.4 * u) + " A" + n(1.2 * u) + "," +
                        n(1.2 * u) + " 0 0 1 " + n(cx - 2 * u) + "," + n(cy - 0.8 * u) + " A" +
                        n(1.7 * u) + "," + n(1.7 * u) + " 0 0 1 " + n(cx + 1.2 * u) + "," +
                        n(cy - 1.2 * u) + " A" + n(1.3 * u) + "," + n(1.3 * u) + " 0 0 1 " +
                        n(cx + 2.6 * u) + "," + n(cy + 1.4 * u) + " Z";
        // The path starts at the lower left, climbs over three arcs of different radii to the
        // lower right, and Z closes it with the straight base.
        w.path(d, line);
        return;
    }
    case Icon::database: {
        double rx = 2.2 * u, ry = 0.7 * u, top = cy - 2 * u, bottom = cy + 2 * u;
        // A full ellipse for the top face; the side path and the middle arc below use sweep flag 0
        // from left to right, which with SVG's downward y bows them below their ends, like the
        // front of a cylinder.
        w.ellipse(cx, top, rx, ry, line);
        std::string side = "M" + n(cx - rx) + "," + n(top) + " L" + n(cx - rx) + "," + n(bottom) +
                           " A" + n(rx) + "," + n(ry) + " 0 0 0 " + n(cx + rx) + "," + n(bottom) +
                           " L" + n(cx + rx) + "," + n(top);
        w.path(side, line);
        std::string mid = "M" + n(cx - rx) + "," + n(cy) + " A" + n(rx) + "," + n(ry) + " 0 0 0 " +
                          n(cx + rx) + "," + n(cy);
        w.path(mid, line);
        return;
    }
    case Icon::disk: {
        // A rounded case, a platter circle with a filled hub, and a bar under the platter.
        w.rect(cx - 2.4 * u, cy - 2 * u, 4.8 * u, 4 * u, u / 2, line);
        w.ellipse(cx, cy - 0.3 * u, 1.2 * u, 1.2 * u, line);
        w.ellipse(cx, cy - 0.3 * u, 0.3 * u, 0.3 * u, solid);
        w.line({cx - 1.8 * u, cy + 1.4 * u}, {cx + 1.8 * u, cy + 1.4 * u}, line);
        return;
    }
    case Icon::internet: {
        double r = 2.4 * u;
        w.ellipse(cx, cy, r, r, line);
        // The narrow ellipse is the meridian; the two shorter lines are latitudes at half the
        // radius, where the circle is about 0.866r wide, so ending them at 0.85r keeps them just
        // inside the outline.
        w.ellipse(cx, cy, r * 0.45, r, line);
        w.line({cx - r, cy}, {cx + r, cy}, line);
        w.line({cx - r * 0.85, cy - r * 0.5}, {cx + r * 0.85, cy - r * 0.5}, line);
        w.line({cx - r * 0.85, cy + r * 0.5}, {cx + r * 0.85, cy + r * 0.5}, line);
        return;
    }
    case Icon::server: {
        for (int k = 0; k < 3; ++k) {
            // Three units 1.3u tall stepping by 1.7u leave 0.4u between them; the first starts at
            // cy - 2.4u and the last ends at cy + 2.3u.
            double top = cy - 2.4 * u + k * 1.7 * u;
            w.rect(cx - 2.4 * u, top, 4.8 * u, 1.3 * u, u / 4, line);
            w.ellipse(cx + 1.6 * u, top + 0.65 * u, 0.25 * u, 0.25 * u, solid);
            w.line({cx - 1.8 * u, top + 0.65 * u}, {cx + 0.4 * u, top + 0.65 * u}, line);
        }
        return;
    }
    case Icon::none:
    // These draw no glyph; tile gives them their neutral, dashed look instead.
    case Icon::unknown:
        return;
    }
}

// A tile with the icon on it: the theme's first chart colour for icons drawn here, a
// neutral grey for ones that are not.
void tile(svg::Writer& w, const Theme& theme, Icon icon, double x, double y, double s) {
    // A known icon gets a solid tile in the theme's first series colour with a matching border;
    // any other gets the secondary fill, the node border and a dashed outline.
    bool known = icon != Icon::none && icon != Icon::unknown;
    svg::Paint p;
    p.fill = known ? chart::series_color(theme, 0) : theme.secondary_fill;
    p.stroke = known ? p.fill : theme.node_border;
    if (!known) p.dasharray = "4 3";
    w.rect(x, y, s, s, s / 8, p);
    // The ink is picked against the tile's fill so the glyph lines stand out from it.
    glyph(w, icon, x, y, s, chart::text_on(theme, p.fill));
}

} // namespace

// Layers are drawn background, title, group frames, edges, nodes, then edge labels, so tiles cover
// the ends of edges and edge labels sit above everything.
std::string ArchitectureLayout::svg(const Theme& theme) const {
    // Inside its own initializer the name w already means this writer, so the layout's width has
    // to be reached through this.
    svg::Writer w(this->w, h);
    w.rect(0, 0, this->w, h, 0, chart::filled(theme.background));
    if (!title.lines.empty())
        chart::centred_lines(w, title.lines, title_centre.x, title_centre.y,
                             chart::font(theme, theme.title_font_size, theme.title_text, true));

    // frames and groups run in parallel, so frames[g] is drawn with the icon of groups[g].
    for (size_t g = 0; g < frames.size(); ++g) {
        const PlacedGroup& f = frames[g];
        svg::Paint frame;
        frame.fill = theme.cluster_fill;
        frame.fill_opacity = 0.5;
        frame.stroke = theme.cluster_border;
        frame.stroke_width = 1.5;
        frame.dasharray = "6 4";
        w.rect(f.box.x, f.box.y, f.box.width, f.box.height, 4, frame);
        // The frame's title row starts 8 in from the left edge; an icon tile one line high sits 6
        // below the top and pushes the title right by its size plus a 6 gap.
        double tx = f.box.x + 8;
        double line_h = text::line_height(font_size);
        if (groups[g].icon != Icon::none) {
            tile(w, theme, groups[g].icon, tx, f.box.y + 6, line_h);
            tx += line_h + 6;
        }
        if (!f.title.lines.empty())
            w.text(tx, f.box.y + 6 + line_h / 2 + text::baseline_offset(font_size),
                   f.title.lines[0], chart::font(theme, font_size, theme.cluster_title, true),
                   svg::Anchor::start);
    }

    // lines and edges run in parallel, so lines[i] takes its arrow ends from edges[i].
    for (size_t i = 0; i < lines.size(); ++i) {
        const PlacedEdge& e = lines[i];
        // At least two points are needed to get the direction of the first and last segments.
        if (e.points.size() < 2) continue;
        svg::Paint stroke;
        stroke.stroke = theme.line;
        stroke.stroke_width = 1.6;
        std::vector<Point> pts = e.points;
        const Edge& edge = edges[i];
        // The head at the far end points along the last segment; the head at the near end points
        // back along the first segment.
        Point head_to = links::direction(pts[pts.size() - 2], pts.back());
        Point head_from = links::direction(pts[1], pts[0]);
        Point tip_to = pts.back(), tip_from = pts.front();
        // The drawn line stops 7 times the direction vector short of the tip, so the stroke ends
        // under the arrowhead drawn at the original tip.
        if (edge.to.arrow) pts.back() = {tip_to.x - head_to.x * 7, tip_to.y - head_to.y * 7};
        if (edge.from.arrow)
            pts.front() = {tip_from.x - head_from.x * 7, tip_from.y - head_from.y * 7};
        std::string d;
        for (size_t k = 0; k < pts.size(); ++k)
            d += (k ? " L" : "M") + svg::num(pts[k].x) + "," + svg::num(pts[k].y);
        w.path(d, stroke);
        if (edge.to.arrow) links::arrowhead(w, tip_to, head_to, theme.arrowhead);
        if (edge.from.arrow) links::arrowhead(w, tip_from, head_from, theme.arrowhead);
    }

    // placed and nodes run in parallel; a junction is a small dot centred on the icon box's x and
    // y, with no tile or label.
    for (size_t i = 0; i < placed.size(); ++i) {
        const PlacedNode& p = placed[i];
        if (nodes[i].junction) {
            w.ellipse(p.icon.x, p.icon.y, 3.5, 3.5, chart::filled(theme.line));
            continue;
        }
        tile(w, theme, nodes[i].icon, p.icon.x, p.icon.y, p.icon.width);
        if (!p.label.lines.empty()) {
            // A backing patch at 85% opacity keeps the label readable over any edge passing under
            // it, while letting the edge show faintly.
            svg::Paint patch = chart::filled(theme.background);
            patch.fill_opacity = 0.85;
            // The patch starts 3 below the tile and reaches 3 past the label on each side; the
            // text is centred 2 below the patch's top plus half the label's height.
            double top = p.icon.bottom() + 3;
            w.rect(p.icon.centre().x - p.label.width / 2 - 3, top, p.label.width + 6,
                   p.label.height + 4, 3, patch);
            chart::centred_lines(w, p.label.lines, p.icon.centre().x, top + 2 + p.label.height / 2,
                                 chart::font(theme, font_size, theme.text));
        }
    }

    // Edge labels go last, so their solid patches hide both edges and tiles beneath them.
    for (const PlacedEdge& e : lines) {
        if (e.label.lines.empty()) continue;
        svg::Paint patch = chart::filled(theme.edge_label_background);
        w.rect(e.label_centre.x - e.label.width / 2 - 4, e.label_centre.y - e.label.height / 2 - 1,
               e.label.width + 8, e.label.height + 2, 3, patch);
        chart::centred_lines(w, e.label.lines, e.label_centre.x, e.label_centre.y,
                             chart::font(theme, small_font_size, theme.edge_label_text));
    }
    return w.finish();
}

} // namespace mermaid::architecture
