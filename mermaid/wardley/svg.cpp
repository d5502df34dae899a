// Draws a Wardley map: stage lines and axes, pipelines, links and flows, evolution and
// trend arrows, components with their decorators and labels, notes, forces and numbered
// annotations with their list.
#include "common/chart.h"
#include "common/text.h"
#include "wardley/model.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace mermaid::wardley {
namespace {

constexpr double kRadius = 6;
constexpr double kPipelineDrop = 14; // pipeline members sit this far below their parent

std::vector<std::string> split_dual(const std::string& label) {
    size_t slash = label.find(" / ");
    if (slash == std::string::npos) return {label};
    return {label.substr(0, slash), label.substr(slash + 3)};
}

void arrow_head(svg::Writer& w, svg::Point from, svg::Point tip, const std::string& color,
                double size = 9) {
    double dx = tip.x - from.x, dy = tip.y - from.y, len = std::hypot(dx, dy);
    if (len < 1) return;
    dx /= len;
    dy /= len;
    svg::Point base{tip.x - dx * size, tip.y - dy * size};
    w.polygon({tip,
               {base.x - dy * size * 0.45, base.y + dx * size * 0.45},
               {base.x + dy * size * 0.45, base.y - dx * size * 0.45}},
              chart::filled(color));
}

// a moved towards b by d.
svg::Point towards(svg::Point a, svg::Point b, double d) {
    double dx = b.x - a.x, dy = b.y - a.y, len = std::hypot(dx, dy);
    if (len < 1e-6) return a;
    return {a.x + dx / len * d, a.y + dy / len * d};
}

} // namespace

std::string WardleyLayout::svg(const Theme& theme) const {
    const WardleyMap& m = map;
    svg::Writer w(this->w, h);
    w.rect(0, 0, this->w, h, 0, chart::filled(theme.background));
    const std::string red = chart::series_color(theme, 4);
    const double fs = font_size, lh = text::line_height(fs);
    svg::Font plain = chart::font(theme, fs, theme.text);
    svg::Font bold = chart::font(theme, fs, theme.text, true);

    if (!m.title.empty())
        w.text(this->w / 2, 24 + text::baseline_offset(title_font_size), m.title,
               chart::font(theme, title_font_size, theme.title_text, true), svg::Anchor::middle);

    // Axes, stage lines and names.
    svg::Paint axis;
    axis.stroke = theme.text;
    axis.stroke_width = 1.2;
    w.line({left, top}, {left, bottom}, axis);
    w.line({left, bottom}, {right, bottom}, axis);
    svg::Paint stage_line;
    stage_line.stroke = theme.line;
    stage_line.dasharray = "6 4";
    double start = 0;
    for (size_t k = 0; k < m.stages.size(); ++k) {
        const Stage& s = m.stages[k];
        double x0 = left + start * (right - left),
               x1 = left + std::min(s.end, 1.0) * (right - left);
        if (k + 1 < m.stages.size()) w.line({x1, top}, {x1, bottom}, stage_line);
        double y = bottom + 8 + lh / 2 + text::baseline_offset(fs);
        for (const std::string& part : split_dual(s.label)) {
            w.text((x0 + x1) / 2, y, part, plain, svg::Anchor::middle);
            y += lh;
        }
        start = s.end;
    }
    svg::Font axis_font = chart::font(theme, fs + 2, theme.text, true);
    w.text((left + right) / 2, h - 10, "Evolution", axis_font, svg::Anchor::middle);
    w.begin_rotation(-90, {18, (top + bottom) / 2});
    w.text(18, (top + bottom) / 2 + text::baseline_offset(fs + 2), "Visibility", axis_font,
           svg::Anchor::middle);
    w.end_group();

    // Where each component is drawn.
    std::vector<svg::Point> pos(m.components.size());
    std::vector<bool> member(m.components.size(), false);
    for (size_t i = 0; i < m.components.size(); ++i)
        pos[i] = at(m.components[i].visibility, m.components[i].evolution);
    for (const Pipeline& p : m.pipelines)
        for (size_t i : p.members) {
            pos[i].y += kPipelineDrop;
            member[i] = true;
        }

    // Pipelines: a rounded band under the parent through its members.
    svg::Paint band;
    band.stroke = theme.text;
    band.stroke_width = 1.2;
    band.fill = theme.background;
    svg::Paint dashed;
    dashed.stroke = theme.line;
    dashed.dasharray = "5 4";
    for (const Pipeline& p : m.pipelines) {
        if (p.members.empty()) continue;
        double x0 = 1e9, x1 = -1e9;
        for (size_t i : p.members) {
            x0 = std::min(x0, pos[i].x);
            x1 = std::max(x1, pos[i].x);
        }
        double y = pos[p.members[0]].y;
        w.rect(x0 - 15, y - 11, x1 - x0 + 30, 22, 6, band);
        w.line({x0, y}, {x1, y}, dashed);
    }

    // Links and flows.
    svg::Paint link;
    link.stroke = theme.line;
    link.stroke_width = 1;
    for (const Link& l : m.links) {
        svg::Point a = towards(pos[l.from], pos[l.to], kRadius + 1);
        svg::Point b = towards(pos[l.to], pos[l.from], kRadius + 1);
        svg::Paint p = link;
        if (l.flow) p.stroke_width = 2;
        svg::Point a2 = l.arrow_from ? towards(a, b, 8) : a, b2 = l.arrow_to ? towards(b, a, 8) : b;
        w.line(a2, b2, p);
        if (l.arrow_from) arrow_head(w, b, a, theme.line);
        if (l.arrow_to) arrow_head(w, a, b, theme.line);
        if (!l.label.empty()) {
            svg::Point mid{(a.x + b.x) / 2, (a.y + b.y) / 2};
            double tw = text::width(l.label, fs);
            svg::Paint back = chart::filled(theme.background);
            back.fill_opacity = 0.85;
            w.rect(mid.x - tw / 2 - 3, mid.y - lh / 2, tw + 6, lh, 2, back);
            w.text(mid.x, mid.y + text::baseline_offset(fs), l.label, plain, svg::Anchor::middle);
        }
    }

    // Evolution arrows (red, dashed) and trends (grey, dashed).
    for (size_t i = 0; i < m.components.size(); ++i) {
        const Component& c = m.components[i];
        if (c.evolve_to) {
            svg::Point to{left + *c.evolve_to * (right - left), pos[i].y};
            svg::Paint p;
            p.stroke = red;
            p.dasharray = "5 4";
            p.stroke_width = 1.2;
            svg::Point from = towards(pos[i], to, kRadius + 2);
            svg::Point end = towards(to, pos[i], kRadius + 2);
            w.line(from, towards(end, from, 8), p);
            arrow_head(w, from, end, red);
            svg::Paint ghost;
            ghost.stroke = red;
            ghost.dasharray = "3 2";
            ghost.fill = theme.background;
            w.ellipse(to.x, to.y, kRadius, kRadius, ghost);
            w.text(to.x + 10, to.y - 4, c.name, chart::font(theme, fs, red), svg::Anchor::start);
        }
        if (c.trend) {
            svg::Point to = at(c.trend->y, c.trend->x);
            svg::Paint p;
            p.stroke = theme.line;
            p.dasharray = "2 3";
            w.line(towards(pos[i], to, kRadius + 2), to, p);
            svg::Paint ghost;
            ghost.stroke = theme.line;
            ghost.dasharray = "2 2";
            w.ellipse(to.x, to.y, kRadius, kRadius, ghost);
        }
    }

    // Components.
    svg::Paint ring;
    ring.fill = theme.background;
    ring.stroke = theme.text;
    ring.stroke_width = 1.2;
    svg::Paint strategy = chart::filled(theme.secondary_fill);
    strategy.stroke = theme.line;
    for (size_t i = 0; i < m.components.size(); ++i) {
        const Component& c = m.components[i];
        svg::Point p = pos[i];
        if (c.anchor) {
            w.text(p.x, p.y + text::baseline_offset(fs), c.name, bold, svg::Anchor::middle);
            continue;
        }
        const double s = 16;
        switch (c.strategy) {
        case Strategy::none:
            break;
        case Strategy::build:
            w.polygon({{p.x, p.y - s}, {p.x + s, p.y + s * 0.8}, {p.x - s, p.y + s * 0.8}},
                      strategy);
            break;
        case Strategy::buy:
            w.polygon({{p.x, p.y - s}, {p.x + s, p.y}, {p.x, p.y + s}, {p.x - s, p.y}}, strategy);
            break;
        case Strategy::outsource:
            w.rect(p.x - s * 0.8, p.y - s * 0.8, s * 1.6, s * 1.6, 2, strategy);
            break;
        case Strategy::market:
            w.ellipse(p.x, p.y, s, s, strategy);
            break;
        }
        if (c.inertia) {
            svg::Paint bar = chart::filled(theme.text);
            w.rect(p.x + kRadius + 8, p.y - 10, 4, 20, 0, bar);
        }
        if (c.pipeline_parent)
            w.rect(p.x - 5, p.y - 5, 10, 10, 0, ring);
        else
            w.ellipse(p.x, p.y, kRadius, kRadius, ring);
        svg::Point off = c.label_offset.value_or(svg::Point{10, -4});
        if (member[i] && !c.label_offset) off = {0, 11 + lh};
        w.text(p.x + off.x, p.y + off.y, c.name, plain,
               member[i] && !c.label_offset ? svg::Anchor::middle : svg::Anchor::start);
    }

    // Notes, forces and annotations.
    for (const Placed& n : m.notes) {
        svg::Point p = at(n.visibility, n.evolution);
        w.text(p.x, p.y, n.text, bold, svg::Anchor::start);
    }
    auto force = [&](const Placed& f, bool right_way) {
        svg::Point p = at(f.visibility, f.evolution);
        double d = right_way ? 1 : -1, x0 = p.x - d * 30, x1 = p.x + d * 30;
        svg::Paint shape = chart::filled(theme.background);
        shape.stroke = theme.text;
        shape.stroke_width = 1.2;
        w.polygon({{x0, p.y - 9},
                   {p.x + d * 6, p.y - 9},
                   {p.x + d * 6, p.y - 20},
                   {x1, p.y},
                   {p.x + d * 6, p.y + 20},
                   {p.x + d * 6, p.y + 9},
                   {x0, p.y + 9}},
                  shape);
        w.text(p.x, p.y + 22 + lh / 2 + text::baseline_offset(fs), f.text, bold,
               svg::Anchor::middle);
    };
    for (const Placed& f : m.accelerators)
        force(f, true);
    for (const Placed& f : m.deaccelerators)
        force(f, false);
    svg::Paint badge = chart::filled(theme.background);
    badge.stroke = theme.text;
    badge.stroke_width = 1.5;
    for (const Annotation& a : m.annotations)
        for (auto [v, e] : a.places) {
            svg::Point p = at(v, e);
            w.ellipse(p.x, p.y, 10, 10, badge);
            w.text(p.x, p.y + text::baseline_offset(fs), std::to_string(a.number), bold,
                   svg::Anchor::middle);
        }
    if (!m.annotations.empty()) {
        std::vector<const Annotation*> sorted;
        for (const Annotation& a : m.annotations)
            sorted.push_back(&a);
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](auto* x, auto* y) { return x->number < y->number; });
        double bw = 0;
        for (const Annotation* a : sorted)
            bw = std::max(bw, text::width(std::to_string(a->number) + ". " + a->text, fs));
        bw += 20;
        double bh = sorted.size() * lh + 16;
        auto [v, e] = m.annotations_at.value_or(std::pair{1.0, 0.0});
        svg::Point p = at(v, e);
        double x = std::clamp(p.x, 2.0, std::max(2.0, this->w - bw - 2));
        double y = std::clamp(p.y, 2.0, std::max(2.0, h - bh - 2));
        svg::Paint box = chart::filled(theme.background);
        box.stroke = theme.text;
        w.rect(x, y, bw, bh, 4, box);
        double ty = y + 8 + lh / 2 + text::baseline_offset(fs);
        for (const Annotation* a : sorted) {
            w.text(x + 10, ty, std::to_string(a->number) + ". " + a->text, plain,
                   svg::Anchor::start);
            ty += lh;
        }
    }
    return w.finish();
}

} // namespace mermaid::wardley
