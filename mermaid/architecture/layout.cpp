// Places an architecture diagram on a grid. Each edge says on which side of one end the
// other lies (a:R -- L:b puts b right of a; a:R -- T:b puts b right of and below a), so
// the nodes are walked edge by edge from the first of each connected part, each placed
// one cell away from its neighbour in that direction; when that cell is taken, the
// nearest free one beside it (or, for diagonal neighbours, further along). Parts sit side by side. Columns and rows take the size of what they hold, with
// room for the frames of the groups that start or end between them, and edges run
// orthogonally from side to side.
#include "architecture/model.h"
#include "common/routed_graph.h"
#include "common/text.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <map>

namespace mermaid::architecture {
namespace {

constexpr double kIcon = 64;
constexpr double kLabelWrap = 150;
constexpr double kGap = 60;      // between neighbouring cells
constexpr double kFramePad = 16; // inside a group's frame
constexpr double kStub = 16;     // how far an edge leaves a side before it turns

Point toward(Side s) {
    switch (s) {
    case Side::left: return {-1, 0};
    case Side::right: return {1, 0};
    case Side::top: return {0, -1};
    case Side::bottom: return {0, 1};
    }
    return {0, 0};
}

int sign(double v) { return v > 0 ? 1 : v < 0 ? -1 : 0; }

struct Extent {
    int c0 = 1 << 30, c1 = -(1 << 30), r0 = 1 << 30, r1 = -(1 << 30);
    bool empty() const { return c0 > c1; }
    void add(int c, int r) {
        c0 = std::min(c0, c), c1 = std::max(c1, c), r0 = std::min(r0, r), r1 = std::max(r1, r);
    }
};

} // namespace

std::unique_ptr<Layout> ArchitectureDiagram::layout(const LayoutConfig& config,
                                                    const Theme& theme) const {
    auto l = std::make_unique<ArchitectureLayout>();
    const double fs = theme.font_size, small = theme.small_font_size;
    l->font_size = fs;
    l->small_font_size = small;
    l->groups = groups;
    l->nodes = nodes;
    l->edges = edges;
    const size_t n = nodes.size();
    l->placed.resize(n);

    // Grid cells, one connected part at a time.
    std::vector<std::vector<std::pair<int, std::pair<int, int>>>> next(n);
    for (const Edge& e : edges) {
        Point a = toward(e.from.side), b = toward(e.to.side);
        int dx = sign(a.x - b.x), dy = sign(a.y - b.y);
        if (dx == 0 && dy == 0) dx = sign(a.x), dy = sign(a.y); // both ends on the same side
        if (e.from.node == e.to.node) continue;
        next[e.from.node].push_back({e.to.node, {dx, dy}});
        next[e.to.node].push_back({e.from.node, {-dx, -dy}});
    }
    std::vector<bool> done(n, false);
    int right_edge = -1; // the last column used by earlier parts
    for (size_t start = 0; start < n; ++start) {
        if (done[start]) continue;
        std::map<std::pair<int, int>, int> taken;
        std::vector<int> part;
        std::deque<int> queue{static_cast<int>(start)};
        done[start] = true;
        l->placed[start].col = l->placed[start].row = 0;
        taken[{0, 0}] = static_cast<int>(start);
        while (!queue.empty()) {
            int a = queue.front();
            queue.pop_front();
            part.push_back(a);
            for (const auto& [b, off] : next[a]) {
                if (done[b]) continue;
                int c = l->placed[a].col + off.first, r = l->placed[a].row + off.second;
                if (taken.count({c, r})) {
                    // Straight neighbours stack across the direction (two inputs on the
                    // left of a service sit one above the other); diagonal ones move on.
                    bool straight = off.first == 0 || off.second == 0;
                    int pc = off.second != 0 ? 1 : 0, pr = off.first != 0 ? 1 : 0;
                    int base_c = c, base_r = r;
                    for (int k = 1; taken.count({c, r}); ++k) {
                        if (straight) {
                            c = base_c + pc * k, r = base_r + pr * k;
                            if (!taken.count({c, r})) break;
                            c = base_c - pc * k, r = base_r - pr * k;
                        } else {
                            c = base_c + off.first * k, r = base_r + off.second * k;
                        }
                    }
                }
                l->placed[b].col = c;
                l->placed[b].row = r;
                taken[{c, r}] = b;
                done[b] = true;
                queue.push_back(b);
            }
        }
        int min_c = 1 << 30, max_c = -(1 << 30);
        for (int v : part)
            min_c = std::min(min_c, l->placed[v].col), max_c = std::max(max_c, l->placed[v].col);
        for (int v : part)
            l->placed[v].col += right_edge + 1 - min_c;
        right_edge += max_c - min_c + 1;
    }
    int min_r = 0;
    for (const PlacedNode& p : l->placed)
        min_r = std::min(min_r, p.row);
    for (PlacedNode& p : l->placed)
        p.row -= min_r;

    // Each group's extent in cells (an empty one gets a cell of its own at the right).
    std::vector<Extent> extent(groups.size());
    for (size_t i = 0; i < n; ++i)
        for (int g = nodes[i].group; g >= 0; g = groups[g].parent)
            extent[g].add(l->placed[i].col, l->placed[i].row);
    for (size_t g = 0; g < groups.size(); ++g)
        if (extent[g].empty()) {
            extent[g].add(++right_edge, 0);
            for (int p = groups[g].parent; p >= 0; p = groups[p].parent)
                extent[p].add(right_edge, 0);
        }
    int cols = right_edge + 1, rows = 1;
    for (const PlacedNode& p : l->placed)
        rows = std::max(rows, p.row + 1);

    // Sizes of columns and rows, and the gaps with room for frames.
    for (size_t i = 0; i < n; ++i) {
        PlacedNode& p = l->placed[i];
        if (!nodes[i].junction) p.label = make_text(nodes[i].title, fs, kLabelWrap);
    }
    for (size_t g = 0; g < groups.size(); ++g)
        l->frames.push_back({Box{}, make_text(groups[g].title, fs, 1e9, true)});
    std::vector<double> col_w(cols, kIcon), row_h(rows, kIcon);
    for (const PlacedNode& p : l->placed) {
        col_w[p.col] = std::max(col_w[p.col], p.label.width);
        row_h[p.row] = std::max(row_h[p.row], kIcon + (p.label.lines.empty() ? 0 : 6 + p.label.height));
    }
    double title_h = text::line_height(fs) + 6;
    std::vector<double> before_col(cols + 1, 0), before_row(rows + 1, 0);
    for (size_t g = 0; g < groups.size(); ++g) {
        before_col[extent[g].c0] += kFramePad;
        before_col[extent[g].c1 + 1] += kFramePad;
        before_row[extent[g].r0] += kFramePad + title_h;
        before_row[extent[g].r1 + 1] += kFramePad;
    }
    std::vector<double> col_x(cols), row_y(rows);
    double x = 0;
    for (int c = 0; c < cols; ++c) {
        x += before_col[c] + (c > 0 ? kGap : 0);
        col_x[c] = x;
        x += col_w[c];
    }
    double y = 0;
    for (int r = 0; r < rows; ++r) {
        y += before_row[r] + (r > 0 ? kGap : 0);
        row_y[r] = y;
        y += row_h[r];
    }

    routed::Bounds bounds;
    for (size_t i = 0; i < n; ++i) {
        PlacedNode& p = l->placed[i];
        double cx = col_x[p.col] + col_w[p.col] / 2;
        double top = row_y[p.row];
        if (nodes[i].junction) {
            p.icon = {cx, top + kIcon / 2, 0, 0};
            p.box = p.icon;
        } else {
            p.icon = {cx - kIcon / 2, top, kIcon, kIcon};
            double w = std::max(kIcon, p.label.width);
            p.box = {cx - w / 2, top, w, kIcon + (p.label.lines.empty() ? 0 : 6 + p.label.height)};
        }
        bounds.add(p.box.x, p.box.y, p.box.right(), p.box.bottom());
    }
    // Frames, innermost first so that each can hold the frames inside it.
    std::vector<int> depth(groups.size(), 0);
    std::vector<size_t> order(groups.size());
    for (size_t g = 0; g < groups.size(); ++g) {
        order[g] = g;
        for (int p = groups[g].parent; p >= 0; p = groups[p].parent)
            ++depth[g];
    }
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return depth[a] > depth[b]; });
    for (size_t g : order) {
        routed::Bounds b;
        for (size_t i = 0; i < n; ++i)
            if (nodes[i].group == static_cast<int>(g)) {
                const Box& nb = l->placed[i].box;
                b.add(nb.x, nb.y, nb.right(), nb.bottom());
            }
        for (size_t k = 0; k < groups.size(); ++k)
            if (groups[k].parent == static_cast<int>(g)) {
                const Box& kb = l->frames[k].box;
                b.add(kb.x, kb.y, kb.right(), kb.bottom());
            }
        if (b.empty()) {
            const Extent& e = extent[g];
            b.add(col_x[e.c0], row_y[e.r0], col_x[e.c0] + kIcon, row_y[e.r0] + kIcon / 2);
        }
        PlacedGroup& f = l->frames[g];
        double w = std::max(b.x1 - b.x0, f.title.width + 24) + 2 * kFramePad;
        f.box = {b.x0 - kFramePad, b.y0 - kFramePad - title_h, w,
                 b.y1 - b.y0 + 2 * kFramePad + title_h};
        bounds.add(f.box.x, f.box.y, f.box.right(), f.box.bottom());
    }

    // Edges: from a side's port, out a little, across and in to the other port.
    auto port = [&](const End& e) {
        const PlacedNode& p = l->placed[e.node];
        Box b = p.icon;
        if (e.at_group) {
            const Box& g = l->frames[nodes[e.node].group].box;
            switch (e.side) {
            case Side::left: return Point{g.x, b.centre().y};
            case Side::right: return Point{g.right(), b.centre().y};
            case Side::top: return Point{b.centre().x, g.y};
            case Side::bottom: return Point{b.centre().x, g.bottom()};
            }
        }
        switch (e.side) {
        case Side::left: return Point{b.x, b.centre().y};
        case Side::right: return Point{b.right(), b.centre().y};
        case Side::top: return Point{b.centre().x, b.y};
        case Side::bottom: return Point{b.centre().x, p.box.bottom()};
        }
        return b.centre();
    };
    for (const Edge& e : edges) {
        PlacedEdge pe;
        Point a = port(e.from), b = port(e.to);
        Point da = toward(e.from.side), db = toward(e.to.side);
        double stub_a = nodes[e.from.node].junction ? 0 : kStub;
        double stub_b = nodes[e.to.node].junction ? 0 : kStub;
        Point sa{a.x + da.x * stub_a, a.y + da.y * stub_a};
        Point sb{b.x + db.x * stub_b, b.y + db.y * stub_b};
        std::vector<Point> pts{a, sa};
        bool ha = da.x != 0, hb = db.x != 0;
        if (ha && hb) {
            double mx = e.from.side == e.to.side
                            ? (da.x > 0 ? std::max(sa.x, sb.x) : std::min(sa.x, sb.x))
                            : (sa.x + sb.x) / 2;
            pts.push_back({mx, sa.y});
            pts.push_back({mx, sb.y});
        } else if (!ha && !hb) {
            double my = e.from.side == e.to.side
                            ? (da.y > 0 ? std::max(sa.y, sb.y) : std::min(sa.y, sb.y))
                            : (sa.y + sb.y) / 2;
            pts.push_back({sa.x, my});
            pts.push_back({sb.x, my});
        } else if (ha) {
            pts.push_back({sb.x, sa.y});
        } else {
            pts.push_back({sa.x, sb.y});
        }
        pts.push_back(sb);
        pts.push_back(b);
        // Drop repeated points and corners that do not turn.
        for (const Point& q : pts) {
            if (!pe.points.empty() && std::abs(pe.points.back().x - q.x) < 1e-6 &&
                std::abs(pe.points.back().y - q.y) < 1e-6)
                continue;
            if (pe.points.size() >= 2) {
                const Point& p0 = pe.points[pe.points.size() - 2];
                const Point& p1 = pe.points.back();
                bool straight = (std::abs(p0.x - p1.x) < 1e-6 && std::abs(p1.x - q.x) < 1e-6) ||
                                (std::abs(p0.y - p1.y) < 1e-6 && std::abs(p1.y - q.y) < 1e-6);
                if (straight) pe.points.pop_back();
            }
            pe.points.push_back(q);
        }
        // The label sits halfway along the line.
        double total = 0;
        for (size_t k = 1; k < pe.points.size(); ++k)
            total += std::hypot(pe.points[k].x - pe.points[k - 1].x,
                                pe.points[k].y - pe.points[k - 1].y);
        double half = total / 2;
        pe.label_centre = pe.points.front();
        for (size_t k = 1; k < pe.points.size(); ++k) {
            const Point &p0 = pe.points[k - 1], &p1 = pe.points[k];
            double len = std::hypot(p1.x - p0.x, p1.y - p0.y);
            if (len >= half && len > 0) {
                pe.label_centre = {p0.x + (p1.x - p0.x) * half / len,
                                   p0.y + (p1.y - p0.y) * half / len};
                break;
            }
            half -= len;
        }
        pe.label = make_text(e.label, small, config.wrap_width);
        for (const Point& q : pe.points)
            bounds.add(q, 10);
        add_label_room(bounds, pe.label_centre, pe.label);
        l->lines.push_back(std::move(pe));
    }

    const Framing f = frame_with_title(bounds, title, l->title, theme, config.diagram_padding);
    for (PlacedNode& p : l->placed)
        f.shift(p.icon), f.shift(p.box);
    for (PlacedGroup& g : l->frames)
        f.shift(g.box);
    for (PlacedEdge& e : l->lines) {
        for (Point& q : e.points)
            f.shift(q);
        f.shift(e.label_centre);
    }
    l->w = f.width;
    l->h = f.height;
    l->title_centre = f.title_centre;
    return l;
}

} // namespace mermaid::architecture
