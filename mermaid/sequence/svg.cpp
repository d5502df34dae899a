// Draws a laid-out sequence diagram: boxes and colour blocks at the back, then lifelines,
// activation bars, frames, messages and notes, and the participants on top.
#include "common/chart.h"
#include "common/text.h"
#include "sequence/layout.h"

#include <cmath>

namespace mermaid::sequence {
namespace {

using chart::font;

// Lines of text whose block is centred on (cx, cy); or left-aligned at cx with `start`.
void draw_lines(svg::Writer& w, const Text& t, double cx, double cy, const svg::Font& f,
                svg::Anchor anchor = svg::Anchor::middle) {
    double lh = text::line_height(f.size);
    double y = cy - t.height / 2 + lh / 2 + text::baseline_offset(f.size);
    for (const std::string& line : t.lines) {
        w.text(cx, y, line, f, anchor);
        y += lh;
    }
}

void draw_actor_figure(svg::Writer& w, double cx, double top, const svg::Paint& p) {
    w.ellipse(cx, top + 11, 9, 9, p);
    svg::Paint line;
    line.stroke = p.stroke;
    line.stroke_width = p.stroke_width;
    w.line({cx, top + 20}, {cx, top + 36}, line);
    w.line({cx - 15, top + 26}, {cx + 15, top + 26}, line);
    w.line({cx, top + 36}, {cx - 12, top + 48}, line);
    w.line({cx, top + 36}, {cx + 12, top + 48}, line);
}

// The UML symbols, drawn in the top 48 pixels of the participant's room at (cx, top).
void draw_symbol(svg::Writer& w, Figure f, double cx, double top, const svg::Paint& p) {
    svg::Paint line;
    line.stroke = p.stroke;
    line.stroke_width = p.stroke_width;
    double cy = top + 22;
    switch (f) {
    case Figure::actor:
        draw_actor_figure(w, cx, top, p);
        return;
    case Figure::boundary:
        w.line({cx - 24, cy - 13}, {cx - 24, cy + 13}, line);
        w.line({cx - 24, cy}, {cx - 13, cy}, line);
        w.ellipse(cx + 2, cy, 14, 14, p);
        return;
    case Figure::control: {
        w.ellipse(cx, cy, 14, 14, p);
        // The arrow on the circle's top shows the direction of control.
        svg::Paint head;
        head.fill = p.stroke;
        head.stroke = p.stroke;
        w.polygon({{cx + 6, cy - 14}, {cx - 2, cy - 19}, {cx - 2, cy - 9}}, head);
        return;
    }
    case Figure::entity:
        w.ellipse(cx, cy, 14, 14, p);
        w.line({cx - 15, cy + 16}, {cx + 15, cy + 16}, line);
        return;
    default:
        return;
    }
}

void draw_participant(svg::Writer& w, const Theme& theme, const PlacedParticipant& p,
                      const Rect& r) {
    svg::Paint paint;
    paint.fill = theme.actor_fill;
    paint.stroke = theme.actor_border;
    paint.stroke_width = 1.2;
    svg::Font f = font(theme, theme.font_size, theme.node_text);
    if (is_symbol(p.figure)) {
        // Figures are thin line drawings: the border colour, made for box outlines, is
        // too faint for them in both themes, so they take the line colour.
        svg::Paint figure = paint;
        figure.stroke = theme.line;
        figure.stroke_width = 2;
        draw_symbol(w, p.figure, p.x, r.y, figure);
        draw_lines(w, p.label, p.x, r.y + 50 + p.label.height / 2, f);
        return;
    }
    double cy = r.y + r.height / 2;
    switch (p.figure) {
    case Figure::database: {
        // A cylinder: the body, then the top's full ellipse over it.
        double ry = 7;
        std::string d = "M" + svg::num(r.x) + "," + svg::num(r.y + ry) + " L" + svg::num(r.x) +
                        "," + svg::num(r.bottom() - ry) + " A" + svg::num(r.width / 2) + "," +
                        svg::num(ry) + " 0 0 0 " + svg::num(r.right()) + "," +
                        svg::num(r.bottom() - ry) + " L" + svg::num(r.right()) + "," +
                        svg::num(r.y + ry) + " Z";
        w.path(d, paint);
        w.ellipse(p.x, r.y + ry, r.width / 2, ry, paint);
        cy += ry / 2;
        break;
    }
    case Figure::collections:
        w.rect(r.x + 6, r.y, r.width - 6, r.height - 6, 4, paint);
        w.rect(r.x, r.y + 6, r.width - 6, r.height - 6, 4, paint);
        draw_lines(w, p.label, p.x - 3, cy + 3, f);
        return;
    case Figure::queue: {
        // A cylinder lying down, its open end to the right.
        double rx = 8;
        std::string d = "M" + svg::num(r.x + rx) + "," + svg::num(r.y) + " L" +
                        svg::num(r.right() - rx) + "," + svg::num(r.y) + " A" + svg::num(rx) + "," +
                        svg::num(r.height / 2) + " 0 0 1 " + svg::num(r.right() - rx) + "," +
                        svg::num(r.bottom()) + " L" + svg::num(r.x + rx) + "," +
                        svg::num(r.bottom()) + " A" + svg::num(rx) + "," + svg::num(r.height / 2) +
                        " 0 0 1 " + svg::num(r.x + rx) + "," + svg::num(r.y) + " Z";
        w.path(d, paint);
        w.ellipse(r.right() - rx, cy, rx, r.height / 2, paint);
        draw_lines(w, p.label, p.x - rx / 2, cy, f);
        return;
    }
    default:
        w.rect(r.x, r.y, r.width, r.height, 4, paint);
        break;
    }
    draw_lines(w, p.label, p.x, cy, f);
}

// An arrowhead whose tip is at `tip`, pointing along dir (+1 right, -1 left).
void draw_head(svg::Writer& w, Head head, Point tip, double dir, const std::string& color) {
    svg::Paint fill;
    fill.fill = color;
    fill.stroke = color;
    svg::Paint stroke;
    stroke.stroke = color;
    stroke.stroke_width = 1.5;
    switch (head) {
    case Head::arrow:
        w.polygon({tip, {tip.x - dir * 10, tip.y - 5}, {tip.x - dir * 10, tip.y + 5}}, fill);
        return;
    case Head::open:
        w.path("M" + svg::num(tip.x - dir * 10) + "," + svg::num(tip.y - 5) + " L" +
                   svg::num(tip.x) + "," + svg::num(tip.y) + " L" + svg::num(tip.x - dir * 10) +
                   "," + svg::num(tip.y + 5),
               stroke);
        return;
    case Head::cross: {
        double cx = tip.x - dir * 5;
        w.line({cx - 5, tip.y - 5}, {cx + 5, tip.y + 5}, stroke);
        w.line({cx - 5, tip.y + 5}, {cx + 5, tip.y - 5}, stroke);
        return;
    }
    case Head::half_top:
    case Head::half_bottom: {
        double side = head == Head::half_top ? -1 : 1;
        w.polygon({tip, {tip.x - dir * 10, tip.y + side * 6}, {tip.x - dir * 10, tip.y}}, fill);
        return;
    }
    case Head::barb_top:
    case Head::barb_bottom: {
        double side = head == Head::barb_top ? -1 : 1;
        w.line(tip, {tip.x - dir * 10, tip.y + side * 6}, stroke);
        return;
    }
    case Head::none:
        return;
    }
}

// How far the line stops short of its end so that a filled head keeps a sharp tip.
double head_room(Head h) {
    return h == Head::arrow ? 6 : 0;
}

void draw_message(svg::Writer& w, const Theme& theme, const PlacedMessage& m,
                  const std::string& text_color) {
    svg::Paint line;
    line.stroke = theme.line;
    line.stroke_width = 1.5;
    if (m.line == LineStyle::dotted) line.dasharray = "4 3";
    svg::Font f = font(theme, theme.font_size, text_color);
    if (!m.text.lines.empty()) {
        if (m.self)
            draw_lines(w, m.text, m.text_box.x, m.text_box.y + m.text_box.height / 2, f,
                       svg::Anchor::start);
        else
            draw_lines(w, m.text, m.text_box.x + m.text_box.width / 2,
                       m.text_box.y + m.text_box.height / 2, f);
    }
    if (m.self) {
        double x = m.from_x, y = m.y, lw = m.loop_width, lh = m.loop_height;
        double end_x = x + head_room(m.head);
        std::string d = "M" + svg::num(x) + "," + svg::num(y) + " C" + svg::num(x + lw) + "," +
                        svg::num(y) + " " + svg::num(x + lw) + "," + svg::num(y + lh) + " " +
                        svg::num(end_x) + "," + svg::num(y + lh);
        w.path(d, line);
        if (m.head_at_sender)
            draw_head(w, m.head, {x, y}, -1, theme.arrowhead);
        else
            draw_head(w, m.head, {x, y + lh}, -1, theme.arrowhead);
        if (m.both_ends) draw_head(w, m.head, {x, y}, -1, theme.arrowhead);
    } else {
        double dir = m.to_x >= m.from_x ? 1 : -1;
        double a = m.from_x + (m.both_ends ? dir * head_room(m.head) : 0);
        double b = m.to_x - dir * head_room(m.head);
        w.line({a, m.y}, {b, m.y}, line);
        if (m.head_at_sender)
            draw_head(w, m.head, {m.from_x, m.y}, -dir, theme.arrowhead);
        else
            draw_head(w, m.head, {m.to_x, m.y}, dir, theme.arrowhead);
        if (m.both_ends) draw_head(w, m.head, {m.from_x, m.y}, -dir, theme.arrowhead);
    }
    if (m.numbered) {
        svg::Paint dot;
        dot.fill = theme.line;
        double r = number_radius(m.number, theme);
        w.ellipse(m.from_x, m.y, r, r, dot);
        svg::Font nf = font(theme, theme.small_font_size * 0.9, theme.background, true);
        w.text(m.from_x, m.y + text::baseline_offset(nf.size), svg::num(m.number), nf,
               svg::Anchor::middle);
    }
}

void draw_frame(svg::Writer& w, const Theme& theme, const PlacedFrame& f) {
    svg::Paint border;
    border.stroke = theme.line;
    border.stroke_width = 1;
    border.dasharray = "3 3";
    w.rect(f.box.x, f.box.y, f.box.width, f.box.height, 0, border);
    // The keyword in a tag with a cut corner, at the top left.
    double fs = theme.font_size * 0.9;
    std::string_view word = frame_keyword(f.kind);
    double tw = text::width(word, fs, true) + 16;
    double th = kFrameTagHeight;
    svg::Paint tag;
    tag.fill = theme.secondary_fill;
    tag.stroke = theme.line;
    double x = f.box.x, y = f.box.y;
    w.polygon({{x, y}, {x + tw + 6, y}, {x + tw + 6, y + th - 6}, {x + tw, y + th}, {x, y + th}},
              tag);
    svg::Font kf = font(theme, fs, theme.text, true);
    w.text(x + (tw + 6) / 2, y + th / 2 + text::baseline_offset(fs), word, kf, svg::Anchor::middle);
    svg::Font lf = font(theme, theme.font_size, theme.text);
    double cx = f.box.x + f.box.width / 2;
    if (!f.label.lines.empty()) draw_lines(w, f.label, cx, y + 2 + f.label.height / 2, lf);
    for (const PlacedFrame::Section& s : f.sections) {
        w.line({f.box.x, s.y}, {f.box.right(), s.y}, border);
        if (!s.label.lines.empty()) draw_lines(w, s.label, cx, s.y + 2 + s.label.height / 2, lf);
    }
}

} // namespace

// Message text lies on the innermost colour block around it, if any, and must read there.
std::string SequenceLayout::text_over_blocks(const Theme& theme, const Rect& r) const {
    const PlacedFrame* inner = nullptr;
    double cx = r.x + r.width / 2, cy = r.y + r.height / 2;
    for (const PlacedFrame& f : frames)
        if (f.kind == BlockKind::rect && f.color && cx >= f.box.x && cx <= f.box.right() &&
            cy >= f.box.y && cy <= f.box.bottom() &&
            (!inner || f.box.width * f.box.height < inner->box.width * inner->box.height))
            inner = &f;
    return inner ? text_on_fill(theme, *inner->color, theme.text) : theme.text;
}

std::string SequenceLayout::svg(const Theme& theme) const {
    svg::Writer w(width_, height_);
    draw_backdrop(w, theme);

    for (const PlacedGroup& g : groups) {
        svg::Paint p;
        if (g.color) {
            p.fill = g.color->hex();
            p.fill_opacity = g.color->alpha;
        }
        p.stroke = theme.cluster_border;
        w.rect(g.box.x, g.box.y, g.box.width, g.box.height, 4, p);
        if (!g.title.lines.empty())
            draw_lines(w, g.title, g.box.x + g.box.width / 2, g.box.y + 6 + g.title.height / 2,
                       font(theme, theme.font_size,
                            text_on_optional(theme, g.color, theme.cluster_title), true));
    }
    // Colour blocks lie behind everything they hold.
    for (const PlacedFrame& f : frames) {
        if (f.kind != BlockKind::rect || !f.color) continue;
        svg::Paint p;
        p.fill = f.color->hex();
        p.fill_opacity = f.color->alpha;
        w.rect(f.box.x, f.box.y, f.box.width, f.box.height, 0, p);
    }

    svg::Paint life;
    life.stroke = theme.grid_line;
    life.stroke_width = 1;
    for (const PlacedParticipant& p : participants)
        w.line({p.x, p.life_top}, {p.x, p.life_bottom}, life);

    for (const PlacedActivation& a : activations) {
        svg::Paint p;
        // The bar's fill is a shade away from the background, so its outline carries it.
        p.fill = theme.activation_fill;
        p.stroke = theme.line;
        p.stroke_width = 1.2;
        w.rect(a.box.x, a.box.y, a.box.width, a.box.height, 0, p);
    }

    for (const PlacedFrame& f : frames)
        if (f.kind != BlockKind::rect) draw_frame(w, theme, f);

    for (const PlacedMessage& m : messages)
        draw_message(w, theme, m, text_over_blocks(theme, m.text_box));

    for (const PlacedNote& n : notes) {
        svg::Paint p;
        p.fill = theme.note_fill;
        p.stroke = theme.note_border;
        w.rect(n.box.x, n.box.y, n.box.width, n.box.height, 2, p);
        draw_lines(w, n.text, n.box.x + n.box.width / 2, n.box.y + n.box.height / 2,
                   font(theme, theme.font_size, theme.text));
    }

    for (const PlacedParticipant& p : participants) {
        draw_participant(w, theme, p, p.top);
        if (p.has_bottom) draw_participant(w, theme, p, p.bottom);
    }
    svg::Paint cross;
    cross.stroke = theme.line;
    cross.stroke_width = 2;
    for (const Point& c : crosses) {
        w.line({c.x - 9, c.y - 9}, {c.x + 9, c.y + 9}, cross);
        w.line({c.x - 9, c.y + 9}, {c.x + 9, c.y - 9}, cross);
    }
    return w.finish();
}

} // namespace mermaid::sequence
