// Places a mind map as two trees growing out of the root: the root's children are split
// into a right and a left half of about equal height (clockwise from the top right), and
// each child's subtree stacks its own children in a column further out.
#include "common/text.h"
#include "mindmap/model.h"

#include <algorithm>
#include <cmath>

namespace mermaid::mindmap {
namespace {

constexpr double kColumnGap = 60; // between a node and its children's column
constexpr double kRowGap = 14;    // between stacked subtrees
constexpr double kPadX = 14, kPadY = 8;

struct Placer {
    const Mindmap& map;
    std::vector<PlacedNode>& out;
    std::vector<double> span; // height of each subtree

    double measure(size_t i) {
        double kids = 0;
        for (size_t c : map.nodes[i].children)
            kids += measure(c) + kRowGap;
        if (!map.nodes[i].children.empty()) kids -= kRowGap;
        span[i] = std::max(out[i].h, kids);
        return span[i];
    }

    // Places node i's children in a column beside it, then theirs further out.
    void place_children(size_t i, int side) {
        const Node& n = map.nodes[i];
        double total = 0;
        for (size_t c : n.children)
            total += span[c] + kRowGap;
        total -= kRowGap;
        double y = out[i].cy - total / 2;
        double edge = out[i].cx + side * out[i].w / 2;
        for (size_t c : n.children) {
            PlacedNode& p = out[c];
            p.side = side;
            p.cx = edge + side * (kColumnGap + p.w / 2);
            p.cy = y + span[c] / 2;
            y += span[c] + kRowGap;
            place_children(c, side);
        }
    }
};

void size_node(PlacedNode& p, const Node& n, double fs, double wrap) {
    text::Block b = text::block(n.text, fs, wrap);
    p.lines = b.lines;
    p.w = b.width + 2 * kPadX;
    p.h = b.height + 2 * kPadY;
    switch (n.shape) {
    case Shape::circle: {
        double d = std::hypot(b.width, b.height) + 2 * kPadY;
        p.w = p.h = d;
        break;
    }
    case Shape::hexagon:
        p.w += p.h * 0.6;
        break;
    case Shape::cloud:
    case Shape::bang:
        p.w += 2 * kPadX;
        p.h += 2 * kPadY + 4;
        break;
    default:
        break;
    }
}

} // namespace

std::unique_ptr<Layout> Mindmap::layout(const LayoutConfig& config, const Theme& theme) const {
    auto l = std::make_unique<MindmapLayout>();
    const double fs = theme.font_size;
    l->font_size = fs;
    l->source = nodes;
    l->nodes.resize(nodes.size());
    for (size_t i = 0; i < nodes.size(); ++i)
        size_node(l->nodes[i], nodes[i], fs, config.wrap_width);
    // The root is drawn bigger, as the centre of the picture.
    PlacedNode& root = l->nodes[0];
    if (nodes[0].shape == Shape::circle) root.w = root.h = std::max(root.w, 80.0);

    // Depth and branch colour.
    for (size_t i = 1; i < nodes.size(); ++i) {
        size_t p = nodes[i].parent;
        l->nodes[i].depth = l->nodes[p].depth + 1;
        l->nodes[i].branch =
            p == 0 ? std::find(nodes[0].children.begin(), nodes[0].children.end(), i) -
                         nodes[0].children.begin()
                   : l->nodes[p].branch;
    }

    Placer placer{*this, l->nodes, std::vector<double>(nodes.size(), 0)};
    placer.measure(0);

    // Split the root's children: the first ones go right until that side holds about
    // half of the total height.
    const std::vector<size_t>& kids = nodes[0].children;
    double total = 0;
    for (size_t c : kids)
        total += placer.span[c] + kRowGap;
    std::vector<size_t> right, left;
    double acc = 0;
    for (size_t c : kids) {
        if (right.empty() || (acc + placer.span[c] / 2 <= total / 2 && !kids.empty()))
            right.push_back(c);
        else
            left.push_back(c);
        if (left.empty()) acc += placer.span[c] + kRowGap;
    }
    // The left side is read bottom to top, so that the order runs clockwise.
    std::reverse(left.begin(), left.end());

    auto place_side = [&](const std::vector<size_t>& side_kids, int side) {
        double height = 0;
        for (size_t c : side_kids)
            height += placer.span[c] + kRowGap;
        height -= kRowGap;
        double y = root.cy - height / 2;
        for (size_t c : side_kids) {
            PlacedNode& p = l->nodes[c];
            p.side = side;
            p.cx = root.cx + side * (root.w / 2 + kColumnGap * 1.3 + p.w / 2);
            p.cy = y + placer.span[c] / 2;
            y += placer.span[c] + kRowGap;
            placer.place_children(c, side);
        }
    };
    place_side(right, 1);
    place_side(left, -1);

    // Links run between the facing sides of parent and child.
    for (size_t i = 1; i < nodes.size(); ++i) {
        const PlacedNode& c = l->nodes[i];
        const PlacedNode& p = l->nodes[nodes[i].parent];
        Link k;
        k.x1 = nodes[i].parent == 0 ? p.cx : p.cx + c.side * p.w / 2;
        k.y1 = p.cy;
        k.x2 = c.cx - c.side * c.w / 2;
        k.y2 = c.cy;
        k.branch = c.branch;
        k.depth = c.depth;
        l->links.push_back(k);
    }

    // Move everything into the picture.
    double x0 = 1e18, y0 = 1e18, x1 = -1e18, y1 = -1e18;
    for (size_t i = 0; i < l->nodes.size(); ++i) {
        const PlacedNode& p = l->nodes[i];
        const Shape shape = nodes[i].shape;
        // Bangs and clouds are drawn with spikes and bumps outside their box (see the
        // outlines in svg.cpp), and every outline has a stroke up to 5 wide: the picture
        // holds all of it.
        double fx = shape == Shape::bang ? 1.35 * 0.88 : shape == Shape::cloud ? 1.3 * 0.85 : 1;
        double fy = shape == Shape::bang ? 1.35 * 0.85 : shape == Shape::cloud ? 1.3 * 0.8 : 1;
        double hw = p.w / 2 * std::max(1.0, fx) + 3, hh = p.h / 2 * std::max(1.0, fy) + 3;
        x0 = std::min(x0, p.cx - hw);
        x1 = std::max(x1, p.cx + hw);
        y0 = std::min(y0, p.cy - hh);
        y1 = std::max(y1, p.cy + hh);
    }
    const double pad = config.diagram_padding;
    double dx = pad - x0, dy = pad - y0;
    for (PlacedNode& p : l->nodes) {
        p.cx += dx;
        p.cy += dy;
    }
    for (Link& k : l->links) {
        k.x1 += dx;
        k.x2 += dx;
        k.y1 += dy;
        k.y2 += dy;
    }
    l->w = std::ceil(x1 - x0 + 2 * pad);
    l->h = std::ceil(y1 - y0 + 2 * pad);
    return l;
}

} // namespace mermaid::mindmap
