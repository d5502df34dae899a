#include "checks.h"

#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <vector>

namespace mermaid::test {
namespace {

using namespace flowchart;

std::string at(Point p) {
    return "(" + svg::num(p.x) + "," + svg::num(p.y) + ")";
}

bool on_box_border(const graph::Box& b, Point p, double tol) {
    bool inside = p.x >= b.x - tol && p.x <= b.x + b.width + tol && p.y >= b.y - tol &&
                  p.y <= b.y + b.height + tol;
    bool near = std::abs(p.x - b.x) <= tol || std::abs(p.x - b.x - b.width) <= tol ||
                std::abs(p.y - b.y) <= tol || std::abs(p.y - b.y - b.height) <= tol;
    return inside && near;
}

// A point on the outline: a step towards the centre is inside, a step away is outside.
bool on_outline(const PlacedNode& n, Point p) {
    Point rel{p.x - n.centre.x, p.y - n.centre.y};
    double len = std::hypot(rel.x, rel.y);
    if (len < 1e-9) return false;
    Point u{rel.x / len, rel.y / len};
    const double step = 1.0;
    bool in = shape_contains(n.shape, n.size, {rel.x - u.x * step, rel.y - u.y * step});
    bool out = !shape_contains(n.shape, n.size, {rel.x + u.x * step, rel.y + u.y * step});
    return in && out;
}

} // namespace

std::string check_layout(const Flowchart& chart, const FlowLayout& l) {
    const double W = l.width(), H = l.height(), tol = 0.5;
    auto inside_view = [&](double x0, double y0, double x1, double y1) {
        return x0 >= -tol && y0 >= -tol && x1 <= W + tol && y1 <= H + tol;
    };
    std::map<std::string, const PlacedNode*> by_id;
    for (const PlacedNode& n : l.nodes) {
        by_id[n.id] = &n;
        double x0 = n.centre.x - n.size.width / 2, y0 = n.centre.y - n.size.height / 2;
        if (!inside_view(x0, y0, x0 + n.size.width, y0 + n.size.height))
            return "node " + n.id + " lies outside the picture";
        if (n.label.size.width > n.size.width + tol || n.label.size.height > n.size.height + tol)
            return "the label of " + n.id + " is larger than its shape";
    }
    for (size_t i = 0; i < l.nodes.size(); ++i)
        for (size_t j = i + 1; j < l.nodes.size(); ++j) {
            const PlacedNode &a = l.nodes[i], &b = l.nodes[j];
            double ox = (a.size.width + b.size.width) / 2 - std::abs(a.centre.x - b.centre.x);
            double oy = (a.size.height + b.size.height) / 2 - std::abs(a.centre.y - b.centre.y);
            if (ox > 1 && oy > 1) return "nodes " + a.id + " and " + b.id + " overlap";
        }
    std::map<std::string, const PlacedCluster*> clusters;
    for (const PlacedCluster& c : l.clusters) {
        clusters[c.id] = &c;
        if (!inside_view(c.box.x, c.box.y, c.box.x + c.box.width, c.box.y + c.box.height))
            return "subgraph " + c.id + " lies outside the picture";
        if (c.title.size.width > c.box.width + tol)
            return "the title of subgraph " + c.id + " is wider than its box";
    }
    for (const Subgraph& sg : chart.subgraphs) {
        const PlacedCluster* c = clusters.at(sg.id);
        for (const std::string& id : sg.nodes) {
            const PlacedNode* n = by_id.at(id);
            if (n->centre.x - n->size.width / 2 < c->box.x - tol ||
                n->centre.x + n->size.width / 2 > c->box.x + c->box.width + tol ||
                n->centre.y - n->size.height / 2 < c->box.y - tol ||
                n->centre.y + n->size.height / 2 > c->box.y + c->box.height + tol)
                return "node " + id + " is not inside its subgraph " + sg.id;
        }
        if (sg.parent >= 0) {
            const PlacedCluster* p = clusters.at(chart.subgraphs[sg.parent].id);
            if (c->box.x < p->box.x - tol || c->box.y < p->box.y - tol ||
                c->box.x + c->box.width > p->box.x + p->box.width + tol ||
                c->box.y + c->box.height > p->box.y + p->box.height + tol)
                return "subgraph " + sg.id + " is not inside its parent";
        }
    }
    for (const PlacedEdge& e : l.edges) {
        if (e.stroke == Stroke::invisible) continue;
        std::string name = "link " + e.from + "->" + e.to;
        for (const Point& p : e.path)
            if (!inside_view(p.x, p.y, p.x, p.y)) return name + " leaves the picture at " + at(p);
        if (e.has_label && !inside_view(e.label_centre.x - e.label.size.width / 2,
                                        e.label_centre.y - e.label.size.height / 2,
                                        e.label_centre.x + e.label.size.width / 2,
                                        e.label_centre.y + e.label.size.height / 2))
            return "the label of " + name + " lies outside the picture";
        for (auto [id, p] : {std::pair{e.from, e.tail}, std::pair{e.to, e.head}}) {
            if (auto n = by_id.find(id); n != by_id.end()) {
                if (!on_outline(*n->second, p))
                    return name + " ends at " + at(p) + ", not on the outline of " + id;
            } else if (!on_box_border(clusters.at(id)->box, p, 1.0)) {
                return name + " ends at " + at(p) + ", not on the border of subgraph " + id;
            }
        }
    }
    return "";
}

std::string check_svg(const std::string& svg) {
    if (svg.rfind("<svg ", 0) != 0) return "does not start with the <svg> tag";
    std::string open_tag = svg.substr(0, svg.find('>'));
    for (const char* attr : {" width=\"", " height=\"", " viewBox=\""})
        if (open_tag.find(attr) == std::string::npos)
            return std::string("the <svg> tag lacks") + attr;
    for (const char* bad :
         {"<style", "<marker", "foreignObject", "<script", "<?xml", "rgba(", "hsl("})
        if (svg.find(bad) != std::string::npos) return std::string("contains ") + bad;
    // Pictures are emoji embedded as PNG data, never references to files or the network.
    const std::string embedded = " xlink:href=\"data:image/png;base64,";
    for (size_t t = svg.find("<image"); t != std::string::npos; t = svg.find("<image", t + 1)) {
        size_t href = svg.find(" xlink:href=\"", t);
        if (href == std::string::npos || svg.compare(href, embedded.size(), embedded) != 0)
            return "an image that is not embedded PNG data";
    }
    // tspans only restyle a run inside one line: QtSvg misplaces positioned ones.
    for (size_t t = svg.find("<tspan"); t != std::string::npos; t = svg.find("<tspan", t + 1)) {
        std::string tag = svg.substr(t, svg.find('>', t) - t);
        for (const char* bad : {" x=", " y=", " dx=", " dy=", " style="})
            if (tag.find(bad) != std::string::npos) return "a tspan with" + std::string(bad);
    }
    // Well-formedness: balanced tags, quoted attributes, escaped text.
    std::vector<std::string> stack;
    size_t i = 0;
    while (i < svg.size()) {
        if (svg[i] == '<') {
            size_t close = svg.find('>', i);
            if (close == std::string::npos) return "unterminated tag";
            std::string tag = svg.substr(i + 1, close - i - 1);
            if (tag.empty()) return "empty tag";
            bool quoted = false;
            for (char c : tag) {
                if (c == '"') quoted = !quoted;
                if (quoted && (c == '<' || c == '&')) {
                    if (c == '&') continue; // checked with entities below
                    return "'<' inside an attribute";
                }
            }
            if (quoted) return "unbalanced quotes in <" + tag + ">";
            if (tag[0] == '/') {
                if (stack.empty() || stack.back() != tag.substr(1))
                    return "mismatched </" + tag.substr(1) + ">";
                stack.pop_back();
            } else {
                std::string name = tag.substr(0, tag.find_first_of(" /"));
                static const std::set<std::string> elements = {"svg",     "g",       "rect", "path",
                                                               "polygon", "ellipse", "line", "text",
                                                               "tspan",   "image"};
                if (!elements.count(name)) return "unexpected element <" + name + ">";
                // Only presentation attributes that QtSvg draws; nothing that acts.
                // xlink:href only holds embedded PNG data (checked above).
                static const std::set<std::string> attributes = {"xmlns",
                                                                 "xmlns:xlink",
                                                                 "xlink:href",
                                                                 "opacity",
                                                                 "width",
                                                                 "height",
                                                                 "viewBox",
                                                                 "x",
                                                                 "y",
                                                                 "x1",
                                                                 "y1",
                                                                 "x2",
                                                                 "y2",
                                                                 "cx",
                                                                 "cy",
                                                                 "rx",
                                                                 "ry",
                                                                 "d",
                                                                 "points",
                                                                 "fill",
                                                                 "stroke",
                                                                 "stroke-width",
                                                                 "stroke-opacity",
                                                                 "fill-opacity",
                                                                 "stroke-dasharray",
                                                                 "stroke-linejoin",
                                                                 "font-family",
                                                                 "font-size",
                                                                 "font-weight",
                                                                 "font-style",
                                                                 "text-anchor",
                                                                 "xml:space",
                                                                 "transform",
                                                                 "class"};
                for (size_t eq = tag.find("=\""); eq != std::string::npos;
                     eq = tag.find("=\"", tag.find('"', eq + 2) + 1)) {
                    size_t start = tag.rfind(' ', eq) + 1;
                    std::string attr = tag.substr(start, eq - start);
                    if (!attributes.count(attr)) return "unexpected attribute " + attr;
                }
                if (tag.back() != '/')
                    stack.push_back(name);
                else if (stack.empty())
                    return "element outside the root";
                // One family per element: QtSvg does not read lists.
                size_t ff = tag.find("font-family=\"");
                if (ff != std::string::npos) {
                    std::string fam = tag.substr(ff + 13, tag.find('"', ff + 13) - ff - 13);
                    if (fam.find(',') != std::string::npos)
                        return "font-family lists several fonts";
                }
            }
            i = close + 1;
        } else {
            if (svg[i] == '>') return "unescaped '>' in text";
            if (stack.empty() && !std::isspace(static_cast<unsigned char>(svg[i])))
                return "text outside the root";
            i++;
        }
    }
    if (!stack.empty()) return "<" + stack.back() + "> is never closed";
    for (size_t a = svg.find('&'); a != std::string::npos; a = svg.find('&', a + 1)) {
        bool ok = false;
        for (const char* ent : {"&amp;", "&lt;", "&gt;", "&quot;", "&apos;"})
            if (svg.compare(a, std::strlen(ent), ent) == 0) ok = true;
        if (!ok) return "unescaped '&'";
    }
    return "";
}

} // namespace mermaid::test
