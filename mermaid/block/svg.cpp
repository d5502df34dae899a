// Draws a laid-out block diagram: group boxes first, then the blocks in their shapes and
// colours, the links over them and their texts on patches of the background.
#include "block/model.h"
#include "common/chart.h"
#include "common/graph_svg.h"
#include "common/straight_links.h"
#include "common/text.h"
#include "flowchart/shapes.h"

namespace mermaid::block {
namespace {

// The outline of a block arrow filling the box, pointing the ways it is told.
std::vector<Point> arrow_outline(const PlacedBlock& p, const ArrowDirs& a) {
    // The box's corners and centre, which every point of the outline is built from.
    double x0 = p.x, y0 = p.y, x1 = p.x + p.w, y1 = p.y + p.h;
    double cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
    // Left or right makes the arrow horizontal, and then up and down are ignored; an arrow told
    // both left and up is drawn as a horizontal one only.
    bool horizontal = a.left || a.right;
    if (horizontal) {
        // The head is at most 18 long and at most a third of the width: a box 90 wide gets 18 and
        // one 30 wide gets 10.
        double head = std::min(18.0, p.w / 3);
        double shaft = p.h * 0.3; // half the shaft's thickness
        // lx and rx are where the shaft meets a head; a side without a head keeps the shaft
        // running to the box's edge.
        double lx = a.left ? x0 + head : x0, rx = a.right ? x1 - head : x1;
        std::vector<Point> pts;
        // The outline goes clockwise from the left: the tip at the middle of the left edge, the
        // head's top corner, then the top of the shaft.
        if (a.left)
            pts.insert(pts.end(), {{x0, cy}, {lx, y0}, {lx, cy - shaft}});
        else
            pts.push_back({x0, cy - shaft});
        pts.push_back({rx, cy - shaft});
        // The right head adds its top corner, the tip at the middle of the right edge and its
        // bottom corner.
        if (a.right) pts.insert(pts.end(), {{rx, y0}, {x1, cy}, {rx, y1}});
        pts.push_back({rx, cy + shaft});
        if (a.left)
            pts.insert(pts.end(), {{lx, cy + shaft}, {lx, y1}});
        else
            pts.push_back({x0, cy + shaft});
        return pts;
    }
    // The vertical arrow mirrors the horizontal one, with the head capped by a third of the height
    // and the shaft's half thickness taken from the width.
    double head = std::min(18.0, p.h / 3);
    double shaft = p.w * 0.3;
    double ty = a.up ? y0 + head : y0, by = a.down ? y1 - head : y1;
    std::vector<Point> pts;
    // The up head starts at the tip in the middle of the top edge and its right corner; its left
    // corner is added last to close the outline.
    if (a.up) pts.insert(pts.end(), {{cx, y0}, {x1, ty}});
    pts.push_back({cx + shaft, ty});
    pts.push_back({cx + shaft, by});
    if (a.down) pts.insert(pts.end(), {{x1, by}, {cx, y1}, {x0, by}});
    pts.push_back({cx - shaft, by});
    pts.push_back({cx - shaft, ty});
    if (a.up) pts.push_back({x0, ty});
    return pts;
}

} // namespace

// Paints in layers, back to front: background, title, group boxes, blocks, link lines, then link
// labels, so each later layer covers the earlier ones.
std::string BlockLayout::svg(const Theme& theme) const {
    svg::Writer w(this->w, h);
    w.rect(0, 0, this->w, h, 0, chart::filled(theme.background));
    if (!title.empty())
        w.text(this->w / 2, title_y, title,
               chart::font(theme, theme.title_font_size, theme.title_text, true),
               svg::Anchor::middle);
    // A style colour wins; without one the text colour comes from chart::text_on for the fill
    // behind it. Bold and italic change only when the style sets them.
    auto label_font = [&](const Style& st, const std::string& fill) {
        svg::Font f =
            chart::font(theme, font_size, st.color ? st.color->hex() : chart::text_on(theme, fill));
        if (st.bold) f.bold = *st.bold;
        if (st.italic) f.italic = *st.italic;
        return f;
    };
    // Groups, outermost first (they come before their children), then everything else.
    for (size_t i = 1; i < blocks.size(); ++i) {
        const Block& b = blocks[i];
        const PlacedBlock& p = placed[i];
        if (b.kind != Kind::group) continue;
        // Group boxes have rounded corners of radius 4 and a 1 wide border, in the cluster colours
        // unless the style overrides them.
        svg::Paint paint = box_paint(b.style, theme.cluster_fill, theme.cluster_border, 1);
        w.rect(p.x, p.y, p.w, p.h, 4, paint);
        if (!p.lines.empty()) {
            double lh = text::line_height(font_size);
            // A group's label sits at the top of its box, not in the middle: the first line is 4
            // below the top edge, and each further line is one line height lower.
            double y = p.y + 4 + lh / 2 + text::baseline_offset(font_size);
            svg::Font f = label_font(b.style, paint.fill);
            for (const std::string& line : p.lines) {
                w.text(p.x + p.w / 2, y, line, f, svg::Anchor::middle);
                y += lh;
            }
        }
    }
    // The second pass skips groups, already drawn, and space blocks, which take room but show
    // nothing.
    for (size_t i = 1; i < blocks.size(); ++i) {
        const Block& b = blocks[i];
        const PlacedBlock& p = placed[i];
        if (b.kind == Kind::group || b.kind == Kind::space) continue;
        svg::Paint paint = box_paint(b.style, theme.node_fill, theme.node_border, 1);
        Point c{p.x + p.w / 2, p.y + p.h / 2};
        if (b.kind == Kind::arrow)
            w.polygon(arrow_outline(p, b.arrow), paint);
        else
            flowchart::draw_shape(w, b.shape, c, {p.w, p.h}, paint, paint.stroke);
        // Only leaf blocks move their label by the shape's offset; arrows and other kinds keep it
        // at the centre.
        Point off = b.kind == Kind::leaf ? flowchart::label_offset(b.shape, {p.w, p.h}) : Point{};
        chart::centred_lines(w, p.lines, c.x + off.x, c.y + off.y, label_font(b.style, paint.fill));
    }
    for (const PlacedLink& l : links) {
        if (l.stroke == flowchart::Stroke::invisible) continue;
        svg::Paint line;
        line.stroke = theme.line;
        // Thick links are 3 wide and others 1.5; dotted ones are also dashed.
        line.stroke_width = l.stroke == flowchart::Stroke::thick ? 3 : 1.5;
        if (l.stroke == flowchart::Stroke::dotted) line.dasharray = "3 4";
        Point dir = links::direction(l.a, l.b);
        Point a = l.a, b = l.b;
        // An end with an arrowhead has its line pulled back by 6 along the direction, and the head
        // is then drawn at the original end point.
        if (l.arrow_end) b = {b.x - dir.x * 6, b.y - dir.y * 6};
        if (l.arrow_start) a = {a.x + dir.x * 6, a.y + dir.y * 6};
        w.line(a, b, line);
        if (l.arrow_end) links::arrowhead(w, l.b, dir, theme.arrowhead);
        if (l.arrow_start) links::arrowhead(w, l.a, {-dir.x, -dir.y}, theme.arrowhead);
    }
    // Labels are drawn in a pass of their own so that no later line crosses a patch.
    for (const PlacedLink& l : links) {
        if (l.label.empty() || l.stroke == flowchart::Stroke::invisible) continue;
        Point m{(l.a.x + l.b.x) / 2, (l.a.y + l.b.y) / 2};
        svg::Paint patch = chart::filled(theme.edge_label_background);
        // The patch is 4 wider than the label on each side and 1 taller at top and bottom: a 40 by
        // 14 label gets a 48 by 16 patch centred on the link's midpoint.
        w.rect(m.x - l.label_w / 2 - 4, m.y - l.label_h / 2 - 1, l.label_w + 8, l.label_h + 2, 3,
               patch);
        chart::centred_lines(w, l.label, m.x, m.y,
                             chart::font(theme, theme.small_font_size, theme.edge_label_text));
    }
    return w.finish();
}

} // namespace mermaid::block
