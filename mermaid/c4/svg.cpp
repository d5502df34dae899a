// Draws a laid-out C4 diagram: boundaries as dashed frames (deployment nodes solid), the
// relations with their labels and technologies, and the elements in the C4 manner, one
// hue from dark (people) to light (components), greys for what is external.
#include "c4/model.h"
#include "common/chart.h"
#include "common/graph_svg.h"
#include "common/routed_graph.h"
#include "common/straight_links.h"
#include "common/text.h"
#include "flowchart/shapes.h"

namespace mermaid::c4 {
namespace {

std::string fill_of(const Theme& theme, const Element& e) {
    if (e.colors.background) return e.colors.background->hex();
    const std::string base = e.external ? theme.line : chart::series_color(theme, 0);
    switch (e.kind) {
    case Kind::person:
        return chart::mix(base, theme.text, 0.35);
    case Kind::system:
        return base;
    case Kind::container:
        return chart::mix(base, theme.background, 0.3);
    case Kind::component:
        return chart::mix(base, theme.background, 0.55);
    }
    return base;
}

void lines_at(svg::Writer& w, const Text& t, double cx, double& y, const svg::Font& f) {
    double lh = text::line_height(f.size);
    for (const std::string& line : t.lines) {
        w.text(cx, y + lh / 2 + text::baseline_offset(f.size), line, f, svg::Anchor::middle);
        y += lh;
    }
}

} // namespace

std::string C4Layout::svg(const Theme& theme) const {
    svg::Writer w(this->w, h);
    w.rect(0, 0, this->w, h, 0, chart::filled(theme.background));
    if (!title.lines.empty()) {
        double y = title_centre.y - title.height / 2;
        lines_at(w, title, title_centre.x, y,
                 chart::font(theme, theme.title_font_size, theme.title_text, true));
    }

    for (size_t i = 0; i < frames.size(); ++i) {
        const PlacedBoundary& p = frames[i];
        const Boundary& b = boundaries[i];
        svg::Paint frame;
        frame.stroke = b.colors.border ? b.colors.border->hex() : theme.node_border;
        frame.stroke_width = 1.2;
        if (b.colors.background) {
            frame.fill = b.colors.background->hex();
            frame.fill_opacity = 0.4;
        }
        if (!b.node) frame.dasharray = "7 5";
        w.rect(p.box.x, p.box.y, p.box.width, p.box.height, b.node ? 6 : 2, frame);
        std::string color = b.colors.font ? b.colors.font->hex() : theme.cluster_title;
        double y = p.box.y + 6;
        lines_at(w, p.label, p.box.x + p.box.width / 2, y,
                 chart::font(theme, font_size, color, true));
        y += 2;
        lines_at(w, p.type, p.box.x + p.box.width / 2, y,
                 chart::font(theme, small_font_size, color));
    }

    for (size_t i = 0; i < lines.size(); ++i) {
        const PlacedRelation& p = lines[i];
        const Relation& r = relations[i];
        if (p.path.size() < 4) continue;
        std::string color = r.line_color ? r.line_color->hex() : theme.line;
        svg::Paint stroke;
        stroke.stroke = color;
        stroke.stroke_width = 1.3;
        Path path = p.path;
        bool head_end = r.hint != Hint::back, head_start = r.both_ways || r.hint == Hint::back;
        Point tip_end = path.back(), tip_start = path.front();
        Point dir_end = routed::end_direction(path, false);
        Point dir_start = routed::end_direction(path, true);
        if (head_end) shorten_end(path, 7);
        if (head_start) shorten_start(path, 7);
        w.path(path_data(path), stroke);
        if (head_end) links::arrowhead(w, tip_end, dir_end, color);
        if (head_start) links::arrowhead(w, tip_start, dir_start, color);
    }

    for (size_t i = 0; i < placed.size(); ++i) {
        const PlacedElement& p = placed[i];
        const Element& e = elements[i];
        std::string fill = fill_of(theme, e);
        svg::Paint paint;
        paint.fill = fill;
        paint.stroke =
            e.colors.border ? e.colors.border->hex() : chart::mix(fill, theme.text, 0.25);
        const Box& b = p.box;
        double top = b.y;
        if (e.kind == Kind::person) {
            double body = 2 * kHeadRadius - 10;
            w.rect(b.x, b.y + body, b.width, b.height - body, 18, paint);
            w.ellipse(b.x + b.width / 2, b.y + kHeadRadius, kHeadRadius, kHeadRadius, paint);
            top += body;
        } else if (e.form == Form::database) {
            flowchart::draw_shape(w, flowchart::Shape::cylinder, b.centre(), {b.width, b.height},
                                  paint, paint.stroke);
            top += 14;
        } else if (e.form == Form::queue) {
            flowchart::draw_shape(w, flowchart::Shape::h_cylinder, b.centre(), {b.width, b.height},
                                  paint, paint.stroke);
        } else {
            w.rect(b.x, b.y, b.width, b.height, 8, paint);
        }
        std::string ink = e.colors.font ? e.colors.font->hex() : chart::text_on(theme, fill);
        // The text block sits in the middle of the body.
        double block =
            p.label.height + 4 + p.type.height + (p.descr.lines.empty() ? 0 : 4 + p.descr.height);
        double y = top + (b.y + b.height - top - block) / 2;
        double cx = b.x + b.width / 2 - (e.form == Form::queue ? 6 : 0);
        lines_at(w, p.label, cx, y, chart::font(theme, font_size, ink, true));
        y += 4;
        svg::Font type = chart::font(theme, small_font_size, ink);
        type.italic = true;
        lines_at(w, p.type, cx, y, type);
        y += 4;
        lines_at(w, p.descr, cx, y, chart::font(theme, small_font_size, ink));
    }

    // Labels last, on patches of the background, so lines never run through them.
    for (size_t i = 0; i < lines.size(); ++i) {
        const PlacedRelation& p = lines[i];
        const Relation& r = relations[i];
        if (p.path.size() < 4 || (p.label.lines.empty() && p.techn.lines.empty())) continue;
        double tw = std::max(p.label.width, p.techn.width), th = p.label.height + p.techn.height;
        svg::Paint patch = chart::filled(theme.background);
        patch.fill_opacity = 0.9;
        w.rect(p.label_centre.x - tw / 2 - 3, p.label_centre.y - th / 2 - 1, tw + 6, th + 2, 3,
               patch);
        std::string color = r.text_color ? r.text_color->hex() : theme.edge_label_text;
        double y = p.label_centre.y - th / 2;
        lines_at(w, p.label, p.label_centre.x, y, chart::font(theme, small_font_size, color));
        svg::Font techn = chart::font(theme, small_font_size, color);
        techn.italic = true;
        lines_at(w, p.techn, p.label_centre.x, y, techn);
    }
    return w.finish();
}

} // namespace mermaid::c4
