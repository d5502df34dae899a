#include "flowchart/layout.h"

#include "common/text.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace mermaid::flowchart {
namespace {

constexpr double kArrowLength = 9;
constexpr double kMarkerRadius = 4;

bool perpendicular(Direction a, Direction b) {
    auto horizontal = [](Direction d) { return d == Direction::LR || d == Direction::RL; };
    return horizontal(a) != horizontal(b);
}

TextBlock make_text(const std::string& s, double font_size, double wrap, bool bold = false) {
    TextBlock t;
    t.font_size = font_size;
    if (s.empty()) return t;
    text::Block b = text::block(s, font_size, wrap, bold);
    t.lines = std::move(b.lines);
    t.size = {b.width, b.height};
    return t;
}

// How far the line stops short of the shape for the marker drawn at that end.
double marker_room(End e, Stroke s) {
    double scale = s == Stroke::thick ? 1.3 : 1;
    switch (e) {
    case End::arrow:
        return kArrowLength * scale;
    case End::circle:
        return 2 * kMarkerRadius;
    case End::cross:
        return kMarkerRadius;
    case End::none:
        return 0;
    }
    return 0;
}

} // namespace

std::unique_ptr<FlowLayout> layout_flowchart(const Flowchart& chart, const LayoutConfig& config,
                                             const Theme& theme) {
    auto out = std::make_unique<FlowLayout>();
    out->curve = chart.curve;
    graph::Input in;
    in.direction = chart.direction;
    in.node_spacing = config.node_spacing;
    in.rank_spacing = config.rank_spacing;

    // Subgraph membership of nodes, and cluster depth.
    std::vector<int> node_cluster(chart.nodes.size(), -1);
    for (size_t s = 0; s < chart.subgraphs.size(); ++s)
        for (const std::string& id : chart.subgraphs[s].nodes)
            if (auto it = chart.node_index.find(id); it != chart.node_index.end())
                node_cluster[it->second] = static_cast<int>(s);

    // Nodes.
    for (size_t i = 0; i < chart.nodes.size(); ++i) {
        const Node& n = chart.nodes[i];
        PlacedNode p;
        p.shape = n.shape;
        p.id = n.id;
        p.style = chart.node_style(n);
        double fs = p.style.font_size.value_or(theme.font_size);
        if (shape_has_label(n.shape))
            p.label = make_text(n.label, fs, config.wrap_width, p.style.bold.value_or(false));
        p.size = shape_size(n.shape, p.label.size, fs);
        // A fork bar lies across the flow.
        if (n.shape == Shape::fork && perpendicular(chart.direction, Direction::TB))
            std::swap(p.size.width, p.size.height);
        if (n.shape == Shape::icon_placeholder || n.shape == Shape::image_placeholder) {
            // The frame that stands in for the picture, with the label under it.
            double pic_h = n.asset_h > 0 ? n.asset_h : n.shape == Shape::icon_placeholder ? 48 : 80;
            double pic_w = n.asset_w > 0 ? n.asset_w : n.shape == Shape::icon_placeholder ? 48 : 80;
            double gap = p.label.size.height > 0 ? 6 : 0;
            p.size = {std::max(pic_w, p.label.size.width) + 8,
                      pic_h + gap + p.label.size.height + 8};
        }
        if (n.shape == Shape::hourglass && perpendicular(chart.direction, Direction::TB))
            p.shape = Shape::hourglass_sideways;
        in.nodes.push_back({p.size.width, p.size.height, node_cluster[i]});
        out->nodes.push_back(std::move(p));
    }

    // Clusters.
    for (const Subgraph& sg : chart.subgraphs) {
        PlacedCluster c;
        c.id = sg.id;
        c.style = chart.subgraph_style(sg);
        c.title = make_text(sg.title, theme.font_size, std::max(config.wrap_width, 300.0));
        c.depth = sg.parent < 0 ? 0 : out->clusters[sg.parent].depth + 1;
        graph::Cluster gc;
        gc.parent = sg.parent;
        if (!c.title.lines.empty()) {
            gc.label_width = c.title.size.width + 16;
            gc.label_height = c.title.size.height + 4;
        }
        gc.same_rank = sg.direction && perpendicular(*sg.direction, chart.direction);
        in.clusters.push_back(gc);
        out->clusters.push_back(std::move(c));
    }

    // Each subgraph is represented in links by one of its nodes; an empty one gets an
    // invisible placeholder so that it still has a box.
    std::vector<int> representative(chart.subgraphs.size(), -1);
    std::function<int(size_t)> find_rep = [&](size_t s) -> int {
        if (representative[s] >= 0) return representative[s];
        for (const std::string& id : chart.subgraphs[s].nodes)
            if (auto it = chart.node_index.find(id); it != chart.node_index.end())
                return representative[s] = static_cast<int>(it->second);
        for (size_t c = 0; c < chart.subgraphs.size(); ++c)
            if (chart.subgraphs[c].parent == static_cast<int>(s))
                if (int r = find_rep(c); r >= 0) return representative[s] = r;
        return -1;
    };
    std::vector<int> placeholder(chart.subgraphs.size(), -1);
    for (size_t s = 0; s < chart.subgraphs.size(); ++s) {
        if (find_rep(s) >= 0) continue;
        placeholder[s] = static_cast<int>(in.nodes.size());
        representative[s] = placeholder[s];
        in.nodes.push_back(
            {std::max(40.0, out->clusters[s].title.size.width), 10, static_cast<int>(s)});
    }

    auto cluster_of = [&](int graph_node) {
        return graph_node < 0 ? -1 : in.nodes[graph_node].cluster;
    };
    auto ancestors = [&](int c) {
        std::vector<int> a;
        for (; c >= 0; c = chart.subgraphs[c].parent)
            a.push_back(c);
        return a;
    };
    auto common_cluster = [&](int a, int b) {
        auto aa = ancestors(a), bb = ancestors(b);
        for (int x : aa)
            if (std::find(bb.begin(), bb.end(), x) != bb.end()) return x;
        return -1;
    };
    auto in_cluster = [&](int graph_node, int s) {
        for (int c = cluster_of(graph_node); c >= 0; c = chart.subgraphs[c].parent)
            if (c == s) return true;
        return false;
    };

    // Links. A labelled link runs through a node the size of its label.
    struct EdgeParts {
        int first = -1, second = -1; // graph edges
        int tail_node = -1, head_node = -1;
        int tail_cluster = -1, head_cluster = -1; // when the end is a subgraph
        int label_node = -1;
        bool skip = false;
    };
    std::vector<EdgeParts> parts(chart.edges.size());
    for (size_t i = 0; i < chart.edges.size(); ++i) {
        const Edge& e = chart.edges[i];
        EdgeParts& p = parts[i];
        auto resolve = [&](const std::string& id, int& node, int& cluster) {
            if (auto it = chart.node_index.find(id); it != chart.node_index.end()) {
                node = static_cast<int>(it->second);
            } else if (auto s = chart.subgraph_index.find(id); s != chart.subgraph_index.end()) {
                cluster = static_cast<int>(s->second);
                node = representative[s->second];
            }
        };
        resolve(e.from, p.tail_node, p.tail_cluster);
        resolve(e.to, p.head_node, p.head_cluster);
        // A link between a subgraph and something inside it has no sensible drawing.
        p.skip = p.tail_node < 0 || p.head_node < 0 ||
                 (p.tail_cluster >= 0 && in_cluster(p.head_node, p.tail_cluster)) ||
                 (p.head_cluster >= 0 && in_cluster(p.tail_node, p.head_cluster));
    }

    // Links that close a cycle are laid out reversed, as the engine would do itself; doing
    // it here keeps a label node between the two ends instead of beyond one of them.
    std::vector<bool> reversed;
    {
        std::vector<std::pair<int, int>> ends;
        ends.reserve(parts.size());
        for (const auto& p : parts)
            ends.push_back(p.skip ? std::pair<int, int>{-1, -1}
                                  : std::pair<int, int>{p.tail_node, p.head_node});
        reversed = graph::back_edges(in.nodes.size(), ends);
    }

    for (size_t i = 0; i < chart.edges.size(); ++i) {
        const Edge& e = chart.edges[i];
        EdgeParts& p = parts[i];
        if (p.skip) continue;
        int a = reversed[i] ? p.head_node : p.tail_node;
        int b = reversed[i] ? p.tail_node : p.head_node;
        PlacedEdge pe;
        pe.from = e.from;
        pe.to = e.to;
        pe.stroke = e.stroke;
        pe.start = e.start;
        pe.end = e.end;
        pe.style = chart.default_link_style;
        pe.style.merge(e.style);
        if (!e.label.empty() && e.stroke != Stroke::invisible) {
            pe.label = make_text(e.label, theme.font_size, config.wrap_width);
            pe.has_label = true;
            p.label_node = static_cast<int>(in.nodes.size());
            int lc = common_cluster(cluster_of(p.tail_node), cluster_of(p.head_node));
            graph::Node label_node{pe.label.size.width + 8, pe.label.size.height + 4, lc};
            // Inside a sideways subgraph the label lines up with its ends only when both
            // ends do.
            label_node.ranked_with_cluster =
                cluster_of(p.tail_node) == lc && cluster_of(p.head_node) == lc;
            in.nodes.push_back(label_node);
            p.first = static_cast<int>(in.edges.size());
            in.edges.push_back({a, p.label_node, 1, 1});
            p.second = static_cast<int>(in.edges.size());
            in.edges.push_back({p.label_node, b, std::max(1, e.length), 1});
        } else {
            p.first = static_cast<int>(in.edges.size());
            in.edges.push_back({a, b, std::max(1, e.length), 1});
        }
        out->edges.push_back(std::move(pe));
    }

    // As in Mermaid, a subgraph keeps its own direction only while none of its nodes is
    // linked to a node outside it.
    for (size_t s = 0; s < in.clusters.size(); ++s) {
        if (!in.clusters[s].same_rank) continue;
        for (const EdgeParts& p : parts) {
            if (p.skip) continue;
            bool a = in_cluster(p.tail_node, static_cast<int>(s)) &&
                     p.tail_cluster != static_cast<int>(s);
            bool b = in_cluster(p.head_node, static_cast<int>(s)) &&
                     p.head_cluster != static_cast<int>(s);
            if (a != b || p.tail_cluster == static_cast<int>(s) ||
                p.head_cluster == static_cast<int>(s)) {
                in.clusters[s].same_rank = false;
                break;
            }
        }
    }

    auto result = graph::layout(in);
    if (!result) return nullptr;

    // Positions.
    for (size_t i = 0; i < out->nodes.size(); ++i)
        out->nodes[i].centre = result->centres[i];
    for (size_t s = 0; s < out->clusters.size(); ++s) {
        PlacedCluster& c = out->clusters[s];
        c.box = result->clusters[s];
        // dot lets the boxes of neighbouring subgraphs touch; drawing each a little inside
        // its frame leaves a gap between them and keeps nested boxes apart as before.
        const double inset = 4;
        if (c.box.width > 4 * inset && c.box.height > 4 * inset) {
            c.box.x += inset;
            c.box.y += inset;
            c.box.width -= 2 * inset;
            c.box.height -= 2 * inset;
        }
        // Our title may be a little wider than what the engine made room for.
        double need = c.title.size.width + 16;
        if (c.box.width < need) {
            c.box.x -= (need - c.box.width) / 2;
            c.box.width = need;
        }
    }

    size_t k = 0;
    for (size_t i = 0; i < chart.edges.size(); ++i) {
        const EdgeParts& p = parts[i];
        if (p.skip) continue;
        PlacedEdge& pe = out->edges[k++];
        Path path = result->edges[p.first];
        if (p.second >= 0) {
            const Path& rest = result->edges[p.second];
            // Join at the label node's centre.
            path.insert(path.end(), rest.begin() + 1, rest.end());
            pe.label_centre = result->centres[p.label_node];
        }
        if (reversed[i]) reverse(path);
        auto outline = [&](int node, int cluster) -> std::function<bool(Point)> {
            if (cluster >= 0) {
                graph::Box b = out->clusters[cluster].box;
                // The border itself counts as outside: boxes of neighbouring subgraphs may
                // touch, and a link between them must still end on this border.
                return [b](Point q) {
                    return q.x > b.x && q.x < b.x + b.width && q.y > b.y && q.y < b.y + b.height;
                };
            }
            const PlacedNode& n = out->nodes[node];
            return [&n](Point q) {
                return shape_contains(n.shape, n.size, {q.x - n.centre.x, q.y - n.centre.y});
            };
        };
        bool self_loop = p.tail_node == p.head_node && p.tail_cluster < 0 && p.head_cluster < 0;
        if (!self_loop || p.label_node >= 0) {
            clip_start(path, outline(p.tail_node, p.tail_cluster));
            clip_end(path, outline(p.head_node, p.head_cluster));
        } else {
            // Loops start and end inside the node's box; cut both ends at its outline.
            clip_start(path, outline(p.tail_node, -1));
            clip_end(path, outline(p.head_node, -1));
        }
        pe.tail = path.front();
        pe.head = path.back();
        if (double r = marker_room(pe.end, pe.stroke); r > 0)
            pe.head_dir = shorten_end(path, r);
        else
            pe.head_dir = {0, 0};
        if (double r = marker_room(pe.start, pe.stroke); r > 0) {
            pe.tail_dir = shorten_start(path, r);
        }
        pe.path = std::move(path);
    }

    // Title from the front matter.
    double top = 0;
    if (!chart.title.empty()) {
        out->title = make_text(chart.title, theme.title_font_size, 10000, true);
        top = out->title.size.height + 10;
    }

    // Fit the picture around everything that is drawn.
    double minx = 1e18, miny = 1e18, maxx = -1e18, maxy = -1e18;
    auto grow = [&](double x0, double y0, double x1, double y1) {
        minx = std::min(minx, x0), miny = std::min(miny, y0);
        maxx = std::max(maxx, x1), maxy = std::max(maxy, y1);
    };
    for (const PlacedNode& n : out->nodes)
        grow(n.centre.x - n.size.width / 2, n.centre.y - n.size.height / 2,
             n.centre.x + n.size.width / 2, n.centre.y + n.size.height / 2);
    for (const PlacedCluster& c : out->clusters)
        grow(c.box.x, c.box.y, c.box.x + c.box.width, c.box.y + c.box.height);
    for (const PlacedEdge& e : out->edges) {
        if (e.stroke == Stroke::invisible) continue;
        for (const Point& q : e.path)
            grow(q.x - 2, q.y - 2, q.x + 2, q.y + 2);
        for (const Point& q : {e.head, e.tail})
            grow(q.x - kArrowLength, q.y - kArrowLength, q.x + kArrowLength, q.y + kArrowLength);
        if (e.has_label)
            grow(e.label_centre.x - e.label.size.width / 2 - 4,
                 e.label_centre.y - e.label.size.height / 2 - 2,
                 e.label_centre.x + e.label.size.width / 2 + 4,
                 e.label_centre.y + e.label.size.height / 2 + 2);
    }
    if (minx > maxx) minx = miny = maxx = maxy = 0;
    if (!out->title.lines.empty()) {
        double cx = (minx + maxx) / 2;
        double half = out->title.size.width / 2;
        minx = std::min(minx, cx - half);
        maxx = std::max(maxx, cx + half);
    }
    double pad = config.diagram_padding;
    double dx = pad - minx, dy = pad + top - miny;
    auto shift = [&](Point& q) { q.x += dx, q.y += dy; };
    for (PlacedNode& n : out->nodes)
        shift(n.centre);
    for (PlacedCluster& c : out->clusters)
        c.box.x += dx, c.box.y += dy;
    for (PlacedEdge& e : out->edges) {
        for (Point& q : e.path)
            shift(q);
        shift(e.head), shift(e.tail), shift(e.label_centre);
    }
    out->width_ = std::ceil(maxx - minx + 2 * pad);
    out->height_ = std::ceil(maxy - miny + 2 * pad + top);
    out->title_centre = {out->width_ / 2, pad + out->title.size.height / 2};
    return out;
}

std::unique_ptr<Layout> Flowchart::layout(const LayoutConfig& config, const Theme& theme) const {
    return layout_flowchart(*this, config, theme);
}

} // namespace mermaid::flowchart
