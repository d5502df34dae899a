// Lays out a Sankey diagram: columns from how far along the flow each node is (with the
// configured alignment), node heights proportional to value on one scale for the whole
// picture, then a few sweeps that move each node towards the nodes it is linked with and
// push apart the ones that would overlap. The picture grows taller when a column holds
// more nodes than fit with room for their labels.
#include "common/chart.h"
#include "common/text.h"
#include "sankey/model.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace mermaid::sankey {
namespace {

constexpr double kNodeWidth = 10;
constexpr double kNodeGap = 10; // between nodes of one column, beside the label room
constexpr double kWidth = 600;
constexpr double kMinHeight = 400;
constexpr int kSweeps = 8;
constexpr double kLabelGap = 6; // between a bar and its label
constexpr double kMinColumnGap = 80;

struct Work {
    std::vector<std::vector<int>> in, out; // link indices per node
    std::vector<int> depth, height;        // longest path from a source / to a sink
};

// Longest distances along the flow, in topological order (the parser refused loops).
Work measure(const Sankey& s) {
    const size_t n = s.nodes.size();
    Work w;
    w.in.resize(n);
    w.out.resize(n);
    for (size_t k = 0; k < s.links.size(); ++k) {
        w.out[s.links[k].source].push_back(static_cast<int>(k));
        w.in[s.links[k].target].push_back(static_cast<int>(k));
    }
    std::vector<int> order, pending(n);
    for (size_t v = 0; v < n; ++v) {
        pending[v] = static_cast<int>(w.in[v].size());
        if (pending[v] == 0) order.push_back(static_cast<int>(v));
    }
    for (size_t i = 0; i < order.size(); ++i)
        for (int k : w.out[order[i]])
            if (--pending[s.links[k].target] == 0) order.push_back(s.links[k].target);
    w.depth.assign(n, 0);
    w.height.assign(n, 0);
    for (int v : order)
        for (int k : w.out[v])
            w.depth[s.links[k].target] = std::max(w.depth[s.links[k].target], w.depth[v] + 1);
    for (size_t i = order.size(); i-- > 0;)
        for (int k : w.out[order[i]])
            w.height[order[i]] = std::max(w.height[order[i]], w.height[s.links[k].target] + 1);
    return w;
}

} // namespace

std::unique_ptr<Layout> Sankey::layout(const LayoutConfig& config, const Theme& theme) const {
    auto l = std::make_unique<SankeyLayout>();
    l->font_size = theme.font_size;
    l->link_color = link_color;
    l->fixed_color = fixed_color;
    const size_t n = nodes.size();
    Work work = measure(*this);

    int last = 0;
    for (size_t v = 0; v < n; ++v)
        last = std::max(last, work.depth[v]);
    std::vector<int> column(n);
    for (size_t v = 0; v < n; ++v) {
        switch (alignment) {
        case Alignment::left:
            column[v] = work.depth[v];
            break;
        case Alignment::right:
            column[v] = last - work.height[v];
            break;
        case Alignment::justify:
            column[v] = work.out[v].empty() ? last : work.depth[v];
            break;
        case Alignment::center:
            column[v] = work.depth[v];
            if (work.in[v].empty() && !work.out[v].empty()) {
                int nearest = last;
                for (int k : work.out[v])
                    nearest = std::min(nearest, work.depth[links[k].target]);
                column[v] = std::max(0, nearest - 1);
            }
            break;
        }
    }

    std::vector<double> value(n, 0);
    for (size_t v = 0; v < n; ++v) {
        double in = 0, out = 0;
        for (int k : work.in[v])
            in += links[k].value;
        for (int k : work.out[v])
            out += links[k].value;
        value[v] = std::max(in, out);
    }
    std::vector<std::vector<int>> columns(last + 1);
    for (size_t v = 0; v < n; ++v)
        columns[column[v]].push_back(static_cast<int>(v));

    // One scale for every bar, set so that the fullest column fits the usual height; then
    // each node keeps at least a label line of room, so labels in one column never
    // collide, and the picture grows taller where a column needs more than that height.
    const double label_room = text::line_height(theme.font_size);
    double ky = 0;
    for (const auto& c : columns) {
        double sum = 0;
        for (int v : c)
            sum += value[v];
        double space = std::max(kMinHeight / 2, kMinHeight - (c.size() - 1.0) * kNodeGap);
        if (sum > 0) ky = ky == 0 ? space / sum : std::min(ky, space / sum);
    }
    std::vector<double> h(n), room(n);
    for (size_t v = 0; v < n; ++v) {
        h[v] = value[v] * ky;
        room[v] = std::max(h[v], label_room);
    }
    double height = kMinHeight;
    for (const auto& c : columns) {
        double need = (c.size() - 1.0) * kNodeGap;
        for (int v : c)
            need += room[v];
        height = std::max(height, need);
    }

    // Starting positions: each column stacked from the top, in order of first mention.
    std::vector<double> y(n, 0); // centre of each node's room
    for (auto& c : columns) {
        double at = 0;
        for (int v : c) {
            y[v] = at + room[v] / 2;
            at += room[v] + kNodeGap;
        }
    }
    auto settle = [&](std::vector<int>& c) {
        std::sort(c.begin(), c.end(), [&](int a, int b) { return y[a] < y[b]; });
        double at = 0;
        for (int v : c) {
            y[v] = std::max(y[v], at + room[v] / 2);
            at = y[v] + room[v] / 2 + kNodeGap;
        }
        double bottom = height;
        for (size_t i = c.size(); i-- > 0;) {
            int v = c[i];
            y[v] = std::min(y[v], bottom - room[v] / 2);
            bottom = y[v] - room[v] / 2 - kNodeGap;
        }
    };
    auto pull = [&](std::vector<int>& c, bool from_left) {
        for (int v : c) {
            double sum = 0, weight = 0;
            for (int k : from_left ? work.in[v] : work.out[v]) {
                int other = from_left ? links[k].source : links[k].target;
                sum += y[other] * links[k].value;
                weight += links[k].value;
            }
            if (weight > 0) y[v] += (sum / weight - y[v]) * 0.5;
        }
        settle(c);
    };
    for (auto& c : columns)
        settle(c);
    for (int sweep = 0; sweep < kSweeps; ++sweep) {
        for (size_t i = 1; i < columns.size(); ++i)
            pull(columns[i], true);
        for (size_t i = columns.size() - 1; i-- > 0;)
            pull(columns[i], false);
    }

    const double pad = config.diagram_padding;
    // Labels face into the picture: after the bar in the left half, before it in the right
    // half. Each gap between two columns is wide enough for the labels that stand in it.
    auto right_half = [&](int c) { return last > 0 && c * 2 > last; };
    std::vector<double> label_w(n);
    std::vector<std::string> labels(n);
    for (size_t v = 0; v < n; ++v) {
        labels[v] = nodes[v];
        if (show_values) labels[v] += " " + prefix + svg::num(value[v]) + suffix;
        label_w[v] = text::width(labels[v], theme.font_size) + kLabelGap;
    }
    // The widest label standing after each column's bars and before them.
    std::vector<double> after(last + 1, 0), before(last + 1, 0);
    for (size_t v = 0; v < n; ++v) {
        double& widest = right_half(column[v]) ? before[column[v]] : after[column[v]];
        widest = std::max(widest, label_w[v]);
    }
    std::vector<double> gap(last, kMinColumnGap);
    for (int c = 0; c < last; ++c)
        gap[c] = std::max(gap[c], after[c] + before[c + 1] + 2 * kLabelGap);
    double span = 0;
    for (double g : gap)
        span += g + kNodeWidth;
    double stretch = span > 0 && span < kWidth - kNodeWidth ? (kWidth - kNodeWidth) / span : 1;
    std::vector<double> column_x(last + 1, pad);
    for (int c = 1; c <= last; ++c)
        column_x[c] = column_x[c - 1] + (gap[c - 1] + kNodeWidth) * stretch;

    l->nodes.resize(n);
    for (size_t v = 0; v < n; ++v) {
        PlacedNode& p = l->nodes[v];
        p.column = column[v];
        p.value = value[v];
        p.w = kNodeWidth;
        p.h = h[v];
        p.x = column_x[column[v]];
        p.y = pad + y[v] - h[v] / 2;
        p.color = chart::series_color(theme, v);
        p.label = labels[v];
        bool before = right_half(column[v]);
        p.anchor = before ? svg::Anchor::end : svg::Anchor::start;
        p.label_at = {before ? p.x - kLabelGap : p.x + kNodeWidth + kLabelGap,
                      pad + y[v] + text::baseline_offset(theme.font_size)};
    }

    // Bands leave a node in the order of their targets' heights and arrive in the order of
    // their sources', so that they do not cross at the nodes.
    l->links.resize(links.size());
    for (size_t v = 0; v < n; ++v) {
        std::vector<int> outs = work.out[v], ins = work.in[v];
        std::stable_sort(outs.begin(), outs.end(),
                         [&](int a, int b) { return y[links[a].target] < y[links[b].target]; });
        std::stable_sort(ins.begin(), ins.end(),
                         [&](int a, int b) { return y[links[a].source] < y[links[b].source]; });
        double at = l->nodes[v].y;
        for (int k : outs) {
            double t = links[k].value * ky;
            l->links[k].y0 = at + t / 2;
            at += t;
        }
        at = l->nodes[v].y;
        for (int k : ins) {
            double t = links[k].value * ky;
            l->links[k].y1 = at + t / 2;
            at += t;
        }
    }
    for (size_t k = 0; k < links.size(); ++k) {
        PlacedLink& pl = l->links[k];
        pl.source = links[k].source;
        pl.target = links[k].target;
        pl.thickness = links[k].value * ky;
        pl.x0 = l->nodes[pl.source].x + kNodeWidth;
        pl.x1 = l->nodes[pl.target].x;
    }

    // Labels may reach past the columns at either side when a column's label is wide.
    double left = pad, right = column_x[last] + kNodeWidth;
    for (const PlacedNode& p : l->nodes) {
        double tw = text::width(p.label, theme.font_size);
        if (p.anchor == svg::Anchor::start)
            right = std::max(right, p.label_at.x + tw);
        else
            left = std::min(left, p.label_at.x - tw);
    }
    double shift = pad - left;
    if (shift > 0) {
        for (PlacedNode& p : l->nodes) {
            p.x += shift;
            p.label_at.x += shift;
        }
        for (PlacedLink& pl : l->links) {
            pl.x0 += shift;
            pl.x1 += shift;
        }
        right += shift;
    }
    l->w = std::ceil(right + pad);
    l->h = std::ceil(height + 2 * pad);
    return l;
}

} // namespace mermaid::sankey
