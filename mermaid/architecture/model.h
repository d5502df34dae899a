// An architecture diagram: services with icons, junctions and nested groups, joined by
// edges that leave and enter given sides (left, right, top, bottom) of what they join.
#pragma once

#include "common/geometry.h"
#include "common/placement.h"
#include "mermaid/mermaid.h"

#include <map>
#include <string>
#include <vector>

namespace mermaid {
struct Source;
}

namespace mermaid::architecture {

// Services and junctions a diagram may hold; the grid layout is quadratic at worst.
constexpr size_t kMaxNodes = 1000;
constexpr int kMaxDepth = 16; // nested groups

enum class Side { left, right, top, bottom };
// The icons drawn here; any other name gets a neutral placeholder of the same size.
enum class Icon { none, cloud, database, disk, internet, server, unknown };

struct Group {
    std::string id, title;
    Icon icon = Icon::none;
    int parent = -1;
};

struct Node {
    std::string id, title;
    bool junction = false;
    Icon icon = Icon::none;
    int group = -1;
};

struct End {
    int node = 0;
    Side side = Side::left;
    bool at_group = false; // "{group}": the edge ends at the node's group's box
    bool arrow = false;
};

struct Edge {
    End from, to;
    std::string label;
};

class ArchitectureDiagram : public Diagram {
public:
    std::string title;
    std::vector<Group> groups;
    std::vector<Node> nodes;
    std::vector<Edge> edges;

    std::string_view family() const override { return "architecture"; }
    std::unique_ptr<Layout> layout(const LayoutConfig& config, const Theme& theme) const override;
};

struct PlacedNode {
    int col = 0, row = 0;
    Box icon;   // the icon's square (a junction's is a point)
    Text label; // under the icon
    Box box;    // icon and label together
};

struct PlacedGroup {
    Box box;
    Text title;
};

struct PlacedEdge {
    std::vector<Point> points; // an orthogonal polyline from the first end to the second
    Point label_centre;
    Text label;
};

class ArchitectureLayout : public Layout {
public:
    double w = 0, h = 0;
    Text title;
    Point title_centre;
    std::vector<Group> groups;
    std::vector<Node> nodes;
    std::vector<Edge> edges;
    std::vector<PlacedNode> placed;
    std::vector<PlacedGroup> frames;
    std::vector<PlacedEdge> lines;
    double font_size = 14, small_font_size = 12;

    double width() const override { return w; }
    double height() const override { return h; }
    std::string svg(const Theme& theme) const override;
};

ParseResult parse(const Source& source);

} // namespace mermaid::architecture
