// Lays a C4 diagram out as a layered graph: elements are boxes of one width whose height
// follows their text, boundaries are clusters, relations are lines with their label and
// technology between the ends. Direction hints steer the layout: Rel_U runs upwards,
// Rel_L and Rel_R keep both ends on one rank.
#include "c4/model.h"
#include "common/routed_graph.h"
#include "common/text.h"

#include <algorithm>
#include <cmath>

namespace mermaid::c4 {
namespace {

constexpr double kWidth = 220; // every element's width, as C4 drawings have it
constexpr double kPadX = 14;
constexpr double kPadY = 12;
constexpr double kLineGap = 4; // between label, type and description
constexpr size_t kPerRow = 3;  // elements side by side at the top

std::string type_text(const Element& e) {
    switch (e.kind) {
    case Kind::person:
        return e.external ? "[External Person]" : "[Person]";
    case Kind::system:
        return e.external ? "[External System]" : "[Software System]";
    case Kind::container:
        return std::string("[Container") + (e.techn.empty() ? "" : ": " + e.techn) + "]";
    case Kind::component:
        return std::string("[Component") + (e.techn.empty() ? "" : ": " + e.techn) + "]";
    }
    return {};
}

// The first element inside a boundary (or one nested in it), where lines to it are routed.
int first_element_in(const C4Diagram& d, size_t boundary) {
    for (size_t i = 0; i < d.elements.size(); ++i)
        for (int b = d.elements[i].boundary; b >= 0; b = d.boundaries[b].parent)
            if (static_cast<size_t>(b) == boundary) return static_cast<int>(i);
    return -1;
}

} // namespace

std::unique_ptr<Layout> C4Diagram::layout(const LayoutConfig& config, const Theme& theme) const {
    auto l = std::make_unique<C4Layout>();
    const double fs = theme.font_size, small = theme.small_font_size;
    l->font_size = fs;
    l->small_font_size = small;
    l->elements = elements;
    l->boundaries = boundaries;
    l->relations = relations;
    const double inner = kWidth - 2 * kPadX;

    routed::Input in;
    in.direction = graph::Direction::TB;
    in.node_spacing = config.node_spacing;
    in.rank_spacing = std::max(config.rank_spacing, 70.0);
    for (const Element& e : elements) {
        PlacedElement p;
        p.label = make_text(e.label, fs, inner, true);
        p.type = make_text(type_text(e), small, inner);
        p.descr = make_text(e.descr, small, inner);
        double h = 2 * kPadY + p.label.height + kLineGap + p.type.height +
                   (p.descr.lines.empty() ? 0 : kLineGap + p.descr.height);
        if (e.form == Form::database) h += 20; // the cylinder's top and bottom
        if (e.kind == Kind::person) h += 2 * kHeadRadius - 10;
        double w = kWidth + (e.form == Form::queue ? 20 : 0);
        p.box.width = w;
        p.box.height = h;
        in.nodes.push_back({w, h, e.boundary});
        l->placed.push_back(std::move(p));
    }
    for (const Boundary& b : boundaries) {
        PlacedBoundary p;
        p.label = make_text(b.label, fs, 400, true);
        std::string type = b.type.empty() ? "" : "[" + b.type + "]";
        if (!b.descr.empty()) type += (type.empty() ? "" : "\n") + b.descr;
        p.type = make_text(type, small, 400);
        routed::Cluster c;
        c.parent = b.parent;
        c.title_width = std::max(p.label.width, p.type.width) + 16;
        c.title_height = p.label.height + (p.type.lines.empty() ? 0 : p.type.height + 2) + 10;
        in.clusters.push_back(c);
        l->frames.push_back(std::move(p));
    }
    // Relations: ends resolved to elements (a boundary's first element, the line ending at
    // the boundary's box), hints applied.
    std::vector<int> edge_of(relations.size(), -1);
    std::vector<bool> reversed(relations.size(), false);
    int step = 0;
    for (size_t i = 0; i < relations.size(); ++i) {
        const Relation& r = relations[i];
        PlacedRelation pr;
        std::string label = r.label;
        if (keyword == "C4Dynamic") label = std::to_string(++step) + ": " + label;
        pr.label = make_text(label, small, config.wrap_width);
        pr.techn = make_text(r.techn.empty() ? "" : "[" + r.techn + "]", small, config.wrap_width);
        l->lines.push_back(std::move(pr));
        routed::Edge e;
        auto end = [&](const std::string& alias, int& node, int& cluster) {
            if (auto it = element_index.find(alias); it != element_index.end()) {
                node = static_cast<int>(it->second);
                return;
            }
            size_t b = boundary_index.at(alias);
            node = first_element_in(*this, b);
            cluster = static_cast<int>(b);
        };
        end(r.from, e.from, e.from_cluster);
        end(r.to, e.to, e.to_cluster);
        if (e.from < 0 || e.to < 0 || e.from == e.to) continue;
        if (r.hint == Hint::up) {
            std::swap(e.from, e.to);
            std::swap(e.from_cluster, e.to_cluster);
            reversed[i] = true;
        }
        if (r.hint == Hint::left || r.hint == Hint::right) e.minlen = 0;
        const PlacedRelation& p = l->lines.back();
        e.label_width = std::max(p.label.width, p.techn.width);
        e.label_height = p.label.height + p.techn.height;
        edge_of[i] = static_cast<int>(in.edges.size());
        in.edges.push_back(e);
    }
    // Elements that no relation points to would all share the top rank and make a very
    // wide picture; unseen edges stack them, kPerRow to a row, in the order written.
    std::vector<bool> pointed_to(elements.size(), false);
    for (const routed::Edge& e : in.edges)
        pointed_to[e.to] = true;
    std::vector<int> tops;
    for (size_t i = 0; i < elements.size(); ++i)
        if (!pointed_to[i]) tops.push_back(static_cast<int>(i));
    for (size_t k = kPerRow; k < tops.size(); ++k) {
        routed::Edge e;
        e.from = tops[k - kPerRow];
        e.to = tops[k];
        in.edges.push_back(e);
    }
    // A person's outline is its body and its head; other shapes are close to their box.
    in.inside = [&](int node, Point c, Point p) {
        const Box& b = l->placed[node].box;
        double x0 = c.x - b.width / 2, y0 = c.y - b.height / 2;
        if (elements[node].kind != Kind::person)
            return p.x >= x0 && p.x <= x0 + b.width && p.y >= y0 && p.y <= y0 + b.height;
        double body_top = y0 + 2 * kHeadRadius - 10;
        if (p.x >= x0 && p.x <= x0 + b.width && p.y >= body_top && p.y <= y0 + b.height)
            return true;
        double dx = p.x - c.x, dy = p.y - (y0 + kHeadRadius);
        return dx * dx + dy * dy <= kHeadRadius * kHeadRadius;
    };
    auto result = routed::layout(in);
    if (!result) return nullptr;

    routed::Bounds bounds;
    for (size_t i = 0; i < l->placed.size(); ++i)
        place_centred(l->placed[i].box, result->centres[i], bounds);
    for (size_t i = 0; i < l->frames.size(); ++i) {
        const graph::Box& c = result->clusters[i];
        l->frames[i].box = {c.x, c.y, c.width, c.height};
        bounds.add(c.x, c.y, c.x + c.width, c.y + c.height);
    }
    for (size_t i = 0; i < relations.size(); ++i) {
        if (edge_of[i] < 0) continue;
        PlacedRelation& p = l->lines[i];
        p.path = result->paths[edge_of[i]];
        if (reversed[i]) reverse(p.path);
        p.label_centre = result->label_centres[edge_of[i]];
        for (const Point& q : p.path)
            bounds.add(q, 12);
        bounds.add(p.label_centre.x - p.label.width / 2 - 4,
                   p.label_centre.y - (p.label.height + p.techn.height) / 2 - 2,
                   p.label_centre.x + std::max(p.label.width, p.techn.width) / 2 + 4,
                   p.label_centre.y + (p.label.height + p.techn.height) / 2 + 2);
    }
    const Framing f = frame_with_title(bounds, title, l->title, theme, config.diagram_padding);
    for (PlacedElement& p : l->placed)
        f.shift(p.box);
    for (PlacedBoundary& p : l->frames)
        f.shift(p.box);
    for (PlacedRelation& p : l->lines) {
        for (Point& q : p.path)
            f.shift(q);
        f.shift(p.label_centre);
    }
    l->w = f.width;
    l->h = f.height;
    l->title_centre = f.title_centre;
    return l;
}

} // namespace mermaid::c4
