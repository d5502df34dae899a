// Places an architecture diagram on a grid. Each edge says on which side of one end the
// other lies (a:R -- L:b puts b right of a; a:R -- T:b puts b right of and below a), so
// the nodes are walked edge by edge from the first of each connected part, each placed
// one cell away from its neighbour in that direction; when that cell is taken, the
// nearest free one beside it (or, for diagonal neighbours, further along). Parts sit side by side.
// Columns and rows take the size of what they hold, with room for the frames of the groups that
// start or end between them, and edges run orthogonally from side to side.
#include "architecture/model.h"
#include "common/routed_graph.h"
#include "common/text.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <map>
#include <optional>

namespace mermaid::architecture {
namespace {

constexpr double kIcon = 64;
constexpr double kLabelWrap = 150;
constexpr double kGap = 60;      // between neighbouring cells
constexpr double kFramePad = 16; // inside a group's frame
constexpr double kStub = 16;     // how far an edge leaves a side before it turns

Point toward(Side s) {
    switch (s) {
    case Side::left:
        return {-1, 0};
    case Side::right:
        return {1, 0};
    case Side::top:
        return {0, -1};
    case Side::bottom:
        return {0, 1};
    }
    return {0, 0};
}

int sign(double v) {
    return v > 0 ? 1 : v < 0 ? -1 : 0;
}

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

    // Grid cells, container by container from the innermost group out: a group's members
    // and inner groups are placed on a grid of their own, which then moves as one
    // rectangle in the grid of the group around it, so frames never cross.
    const size_t ng = groups.size();
    std::vector<int> ncol(n, 0), nrow(n, 0);   // node cells, relative to the container
    std::vector<int> gcol(ng, 0), grow(ng, 0); // group origins, likewise
    std::vector<int> gw(ng, 1), gh(ng, 1);     // group sizes in cells
    std::vector<int> depth(ng, 0);
    for (size_t g = 0; g < ng; ++g)
        for (int p = groups[g].parent; p >= 0; p = groups[p].parent)
            ++depth[g];
    // The item of container c (a group, or -1 for the diagram) that holds node v:
    // v itself (>= 0) or one of c's inner groups (-1 - group).
    auto item_of = [&](int v, int c) -> std::optional<int> {
        int g = nodes[v].group;
        if (g == c) return v;
        while (g >= 0 && groups[g].parent != c)
            g = groups[g].parent;
        if (g < 0) return std::nullopt;
        return -1 - g;
    };
    auto in_subtree = [&](int v, int c) {
        for (int g = nodes[v].group; g >= 0; g = groups[g].parent)
            if (g == c) return true;
        return c == -1;
    };
    auto place_container = [&](int c) {
        struct Item {
            int id;
            int c0 = 0, r0 = 0, w = 1, h = 1;
            bool placed = false;
        };
        std::vector<Item> items;
        std::map<int, size_t> slot;
        for (size_t v = 0; v < n; ++v)
            if (nodes[v].group == c) {
                slot[static_cast<int>(v)] = items.size();
                items.push_back({static_cast<int>(v)});
            }
        for (size_t g = 0; g < ng; ++g)
            if (groups[g].parent == c) {
                slot[-1 - static_cast<int>(g)] = items.size();
                items.push_back({-1 - static_cast<int>(g), 0, 0, gw[g], gh[g]});
            }
        // Where node v sits inside its item.
        auto offset = [&](int v, int item) -> std::pair<int, int> {
            if (item >= 0) return {0, 0};
            return {ncol[v], nrow[v]};
        };
        struct Link {
            size_t to;
            int dx, dy;
            int a, b; // the nodes at each end
        };
        std::vector<std::vector<Link>> next(items.size());
        for (const Edge& e : edges) {
            int a = e.from.node, b = e.to.node;
            if (!in_subtree(a, c) || !in_subtree(b, c)) continue;
            auto ia = item_of(a, c), ib = item_of(b, c);
            if (!ia || !ib || *ia == *ib) continue;
            Point fa = toward(e.from.side), fb = toward(e.to.side);
            int dx = sign(fa.x - fb.x), dy = sign(fa.y - fb.y);
            if (dx == 0 && dy == 0) dx = sign(fa.x), dy = sign(fa.y); // same side at both ends
            next[slot[*ia]].push_back({slot[*ib], dx, dy, a, b});
            next[slot[*ib]].push_back({slot[*ia], -dx, -dy, b, a});
        }
        std::map<std::pair<int, int>, bool> taken;
        auto fits = [&](const Item& it, int c0, int r0) {
            for (int x = 0; x < it.w; ++x)
                for (int y = 0; y < it.h; ++y)
                    if (taken.count({c0 + x, r0 + y})) return false;
            return true;
        };
        auto take = [&](Item& it, int c0, int r0) {
            it.c0 = c0, it.r0 = r0, it.placed = true;
            for (int x = 0; x < it.w; ++x)
                for (int y = 0; y < it.h; ++y)
                    taken[{c0 + x, r0 + y}] = true;
        };
        // Unconnected parts go side by side, unless the group's edges to the outside
        // leave mostly from left and right sides: then they stack, so that each of them
        // keeps a clear way out.
        int sideways = 0, upright = 0;
        for (const Edge& e : edges)
            for (const End* end : {&e.from, &e.to}) {
                const End* other = end == &e.from ? &e.to : &e.from;
                if (c < 0 || !in_subtree(end->node, c) || in_subtree(other->node, c)) continue;
                (toward(end->side).x != 0 ? sideways : upright) += 1;
            }
        const bool stack = sideways > upright;
        int right_edge = -1;
        for (size_t start = 0; start < items.size(); ++start) {
            if (items[start].placed) continue;
            // Each connected part is placed on its own, then moved beside the others.
            std::vector<size_t> part;
            auto saved = taken;
            taken.clear();
            take(items[start], 0, 0);
            std::deque<size_t> queue{start};
            while (!queue.empty()) {
                size_t a = queue.front();
                queue.pop_front();
                part.push_back(a);
                const Item& A = items[a];
                for (const Link& l : next[a]) {
                    Item& B = items[l.to];
                    if (B.placed) continue;
                    auto oa = offset(l.a, A.id), ob = offset(l.b, B.id);
                    int c0 = l.dx > 0   ? A.c0 + A.w
                             : l.dx < 0 ? A.c0 - B.w
                                        : A.c0 + oa.first - ob.first;
                    int r0 = l.dy > 0   ? A.r0 + A.h
                             : l.dy < 0 ? A.r0 - B.h
                                        : A.r0 + oa.second - ob.second;
                    // Straight neighbours whose place is taken stack across the direction
                    // (two inputs on the left of a service sit one above the other);
                    // diagonal ones move on.
                    bool straight = l.dx == 0 || l.dy == 0;
                    int pc = l.dy != 0 ? 1 : 0, pr = l.dx != 0 ? 1 : 0;
                    int bc = c0, br = r0;
                    for (int k = 1; !fits(B, c0, r0); ++k) {
                        if (straight) {
                            c0 = bc + pc * k, r0 = br + pr * k;
                            if (fits(B, c0, r0)) break;
                            c0 = bc - pc * k, r0 = br - pr * k;
                        } else {
                            c0 = bc + l.dx * k, r0 = br + l.dy * k;
                        }
                    }
                    take(B, c0, r0);
                    queue.push_back(l.to);
                }
            }
            int min_c = 1 << 30, max_c = -(1 << 30), min_r = 1 << 30, max_r = -(1 << 30);
            for (size_t i : part) {
                min_c = std::min(min_c, items[i].c0);
                max_c = std::max(max_c, items[i].c0 + items[i].w - 1);
                min_r = std::min(min_r, items[i].r0);
                max_r = std::max(max_r, items[i].r0 + items[i].h - 1);
            }
            taken = std::move(saved);
            for (size_t i : part) {
                Item& it = items[i];
                it.placed = false;
                if (stack)
                    take(it, it.c0 - min_c, it.r0 + right_edge + 1 - min_r);
                else
                    take(it, it.c0 + right_edge + 1 - min_c, it.r0 - min_r);
            }
            right_edge += stack ? max_r - min_r + 1 : max_c - min_c + 1;
        }
        // Move everything inside each item by the item's place.
        int w = 1, h = 1;
        for (const Item& it : items) {
            w = std::max(w, it.c0 + it.w);
            h = std::max(h, it.r0 + it.h);
            if (it.id >= 0) {
                ncol[it.id] = it.c0, nrow[it.id] = it.r0;
                continue;
            }
            int g = -1 - it.id;
            for (size_t v = 0; v < n; ++v)
                if (in_subtree(static_cast<int>(v), g)) ncol[v] += it.c0, nrow[v] += it.r0;
            for (size_t k = 0; k < ng; ++k)
                for (int p = static_cast<int>(k); p >= 0; p = groups[p].parent)
                    if (p == g) {
                        gcol[k] += it.c0, grow[k] += it.r0;
                        break;
                    }
        }
        if (c >= 0) gw[c] = w, gh[c] = h;
    };
    std::vector<size_t> inner_first(ng);
    for (size_t g = 0; g < ng; ++g)
        inner_first[g] = g;
    std::stable_sort(inner_first.begin(), inner_first.end(),
                     [&](size_t a, size_t b) { return depth[a] > depth[b]; });
    for (size_t g : inner_first)
        place_container(static_cast<int>(g));
    place_container(-1);
    int right_edge = 0;
    for (size_t v = 0; v < n; ++v) {
        l->placed[v].col = ncol[v];
        l->placed[v].row = nrow[v];
        right_edge = std::max(right_edge, ncol[v]);
    }

    // Each group's extent in cells: its members', or its own cell when it is empty.
    std::vector<Extent> extent(ng);
    for (size_t i = 0; i < n; ++i)
        for (int g = nodes[i].group; g >= 0; g = groups[g].parent)
            extent[g].add(l->placed[i].col, l->placed[i].row);
    for (size_t g = 0; g < ng; ++g)
        if (extent[g].empty()) {
            extent[g].add(gcol[g], grow[g]);
            right_edge = std::max(right_edge, gcol[g]);
            for (int p = groups[g].parent; p >= 0; p = groups[p].parent)
                extent[p].add(gcol[g], grow[g]);
        }
    int cols = right_edge + 1, rows = 1;
    for (const PlacedNode& p : l->placed)
        rows = std::max(rows, p.row + 1);
    for (size_t g = 0; g < ng; ++g)
        rows = std::max(rows, extent[g].r1 + 1);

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
        row_h[p.row] =
            std::max(row_h[p.row], kIcon + (p.label.lines.empty() ? 0 : 6 + p.label.height));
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
    for (size_t g : inner_first) {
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
            case Side::left:
                return Point{g.x, b.centre().y};
            case Side::right:
                return Point{g.right(), b.centre().y};
            case Side::top:
                return Point{b.centre().x, g.y};
            case Side::bottom:
                return Point{b.centre().x, g.bottom()};
            }
        }
        switch (e.side) {
        case Side::left:
            return Point{b.x, b.centre().y};
        case Side::right:
            return Point{b.right(), b.centre().y};
        case Side::top:
            return Point{b.centre().x, b.y};
        case Side::bottom:
            return Point{b.centre().x, p.box.bottom()};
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
