// Draws a laid-out git graph: dotted lanes, coloured lines with rounded corners, commit
// marks by type (plain, merge, highlight, reverse, cherry-pick), branch names, commit
// labels and tags.
#include "common/chart.h"
#include "common/text.h"
#include "gitgraph/model.h"

#include <algorithm>
#include <cmath>

namespace mermaid::gitgraph {
namespace {

constexpr double kRadius = 9;

std::string n(double v) {
    return svg::num(v);
}

// A polyline with its corners rounded off by quadratic curves.
std::string rounded(const std::vector<Point>& pts) {
    std::string d = "M" + n(pts[0].x) + "," + n(pts[0].y);
    for (size_t i = 1; i + 1 < pts.size(); ++i) {
        Point a = pts[i - 1], c = pts[i], b = pts[i + 1];
        double la = std::hypot(c.x - a.x, c.y - a.y), lb = std::hypot(b.x - c.x, b.y - c.y);
        double r = std::min({16.0, la / 2, lb / 2});
        if (la == 0 || lb == 0 || r <= 0) {
            d += " L" + n(c.x) + "," + n(c.y);
            continue;
        }
        Point p1{c.x - (c.x - a.x) / la * r, c.y - (c.y - a.y) / la * r};
        Point p2{c.x + (b.x - c.x) / lb * r, c.y + (b.y - c.y) / lb * r};
        d += " L" + n(p1.x) + "," + n(p1.y) + " Q" + n(c.x) + "," + n(c.y) + " " + n(p2.x) + "," +
             n(p2.y);
    }
    d += " L" + n(pts.back().x) + "," + n(pts.back().y);
    return d;
}

} // namespace

std::string GitLayout::svg(const Theme& theme) const {
    svg::Writer w(this->w, h);
    w.rect(0, 0, this->w, h, 0, chart::filled(theme.background));
    const bool vertical = direction != Direction::LR;
    auto color = [&](size_t lane) { return chart::series_color(theme, lane); };

    svg::Paint dotted;
    dotted.stroke = theme.grid_line;
    dotted.dasharray = "2 4";
    for (const Lane& lane : lanes) {
        if (vertical)
            w.line({lane.pos, lane_start}, {lane.pos, lane_end}, dotted);
        else
            w.line({lane_start, lane.pos}, {lane_end, lane.pos}, dotted);
    }

    for (const Edge& e : edges) {
        svg::Paint p;
        p.stroke = color(e.color);
        p.stroke_width = e.dashed ? 2 : 4;
        if (e.dashed) p.dasharray = "6 4";
        w.path(rounded(e.points), p);
    }

    // Branch names in their lane's colour.
    for (size_t k = 0; k < lanes.size() && show_branches; ++k) {
        const Lane& lane = lanes[k];
        w.rect(lane.label_x, lane.label_y, lane.label_w, lane.label_h, 4, chart::filled(color(k)));
        w.text(lane.label_x + lane.label_w / 2,
               lane.label_y + lane.label_h / 2 + text::baseline_offset(font_size),
               branch_names[lane.branch],
               chart::font(theme, font_size, chart::text_on(theme, color(k))), svg::Anchor::middle);
    }

    svg::Font label_font = chart::font(theme, small_font_size, theme.text);
    const double lh = text::line_height(small_font_size);
    for (const PlacedCommit& pc : commits) {
        const Commit& c = source[pc.commit];
        const std::string& col = color(lane_of_branch[c.branch]);
        double x = pc.at.x, y = pc.at.y;
        svg::Paint mark = chart::filled(col);
        svg::Paint hole = chart::filled(theme.background);
        switch (c.type) {
        case CommitType::highlight:
            w.rect(x - kRadius, y - kRadius, 2 * kRadius, 2 * kRadius, 2, mark);
            w.rect(x - kRadius + 4, y - kRadius + 4, 2 * kRadius - 8, 2 * kRadius - 8, 1, hole);
            break;
        case CommitType::merge:
            w.ellipse(x, y, kRadius, kRadius, mark);
            w.ellipse(x, y, kRadius - 4, kRadius - 4, hole);
            break;
        case CommitType::reverse: {
            w.ellipse(x, y, kRadius, kRadius, mark);
            svg::Paint cross;
            cross.stroke = theme.background;
            cross.stroke_width = 2.5;
            w.line({x - 4, y - 4}, {x + 4, y + 4}, cross);
            w.line({x - 4, y + 4}, {x + 4, y - 4}, cross);
            break;
        }
        case CommitType::cherry_pick: {
            w.ellipse(x, y, kRadius, kRadius, mark);
            svg::Paint stem;
            stem.stroke = theme.background;
            stem.stroke_width = 1.2;
            w.path("M" + n(x - 3) + "," + n(y + 1) + " Q" + n(x) + "," + n(y - 6) + " " + n(x + 1) +
                       "," + n(y - 6) + " M" + n(x + 3) + "," + n(y + 1) + " L" + n(x + 1) + "," +
                       n(y - 6),
                   stem);
            w.ellipse(x - 3, y + 2.5, 2.5, 2.5, hole);
            w.ellipse(x + 3, y + 2.5, 2.5, 2.5, hole);
            break;
        }
        case CommitType::normal:
            w.ellipse(x, y, kRadius, kRadius, mark);
            break;
        }

        // Labels: every commit's id, except merges and cherry-picks that were not named.
        if (c.labelled() && show_commit_label) {
            double tw = text::width(c.id, small_font_size);
            svg::Paint back = chart::filled(theme.background);
            back.fill_opacity = 0.85;
            if (!vertical && !rotate_commit_label) {
                double ty = y + kRadius + 6 + lh / 2;
                w.rect(x - tw / 2 - 3, ty - lh / 2, tw + 6, lh, 2, back);
                w.text(x, ty + text::baseline_offset(small_font_size), c.id, label_font,
                       svg::Anchor::middle);
            } else if (!vertical) {
                Point anchor{x + 4, y + kRadius + 12};
                w.begin_rotation(-45, {anchor.x, anchor.y});
                w.rect(anchor.x - tw - 3,
                       anchor.y - lh / 2 - 3 - text::baseline_offset(small_font_size) + 3, tw + 6,
                       lh, 2, back);
                w.text(anchor.x, anchor.y, c.id, label_font, svg::Anchor::end);
                w.end_group();
            } else {
                // A line that comes in from the left (a merge or a cherry-pick from a lane
                // on that side) runs where the label would sit: lift the label above it.
                bool line_from_left = false;
                for (const Edge& e : edges)
                    if (e.points.size() == 3 && e.points.back().x == x && e.points.back().y == y &&
                        e.points[1].x < x - 0.5 && std::abs(e.points[1].y - y) < 0.5)
                        line_from_left = true;
                double ly = line_from_left ? y - lh / 2 - 4 : y;
                double bx = x - kRadius - 8;
                w.rect(bx - tw - 3, ly - lh / 2, tw + 6, lh, 2, back);
                w.text(bx, ly + text::baseline_offset(small_font_size), c.id, label_font,
                       svg::Anchor::end);
            }
        }

        // Tags above the commit (beside it when the lanes run vertically).
        double offset = 0;
        for (const std::string& t : c.tags) {
            double tw = text::width(t, small_font_size) + 16, th = lh + 4;
            svg::Paint tag = chart::filled(theme.secondary_fill);
            tag.stroke = theme.node_border;
            double tx, ty;
            if (!vertical) {
                tx = x - tw / 2;
                ty = y - kRadius - 8 - th - offset;
                offset += th + 4;
                w.polygon({{x - 5, ty + th}, {x, ty + th + 5}, {x + 5, ty + th}}, tag);
            } else {
                tx = x + kRadius + 8 + offset;
                ty = y - th / 2;
                offset += tw + 4;
            }
            w.rect(tx, ty, tw, th, 4, tag);
            w.ellipse(tx + 6, ty + th / 2, 1.6, 1.6, chart::filled(theme.line));
            w.text(tx + 10, ty + th / 2 + text::baseline_offset(small_font_size), t, label_font,
                   svg::Anchor::start);
        }
    }
    return w.finish();
}

} // namespace mermaid::gitgraph
