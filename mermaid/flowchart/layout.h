// A flowchart with every position fixed: what the SVG writer draws and what the tests
// check (boxes inside the picture, no overlaps, links ending on outlines).
#pragma once

#include "common/geometry.h"
#include "common/style.h"
#include "flowchart/model.h"
#include "flowchart/shapes.h"

namespace mermaid::flowchart {

struct TextBlock {
    std::vector<std::string> lines;
    double font_size = 14;
    Size size;
};

struct PlacedNode {
    Shape shape = Shape::rect;
    std::string id;
    Point centre;
    Size size;
    TextBlock label;
    Style style;
};

struct PlacedCluster {
    std::string id;
    graph::Box box;
    TextBlock title;
    Style style;
    int depth = 0;
};

struct PlacedEdge {
    std::string from, to; // node or subgraph ids
    Stroke stroke = Stroke::normal;
    End start = End::none;
    End end = End::arrow;
    Path path;                // the drawn line, shortened for its end markers
    Point tail, head;         // where the link meets its shapes' outlines
    Point tail_dir, head_dir; // unit vectors pointing out of the line at each end
    bool has_label = false;
    Point label_centre;
    TextBlock label;
    Style style;
};

class FlowLayout final : public Layout {
public:
    double width() const override { return width_; }
    double height() const override { return height_; }
    std::string svg(const Theme& theme) const override;

    double width_ = 0, height_ = 0;
    std::vector<PlacedNode> nodes;
    std::vector<PlacedCluster> clusters; // parents before children
    std::vector<PlacedEdge> edges;
    TextBlock title;
    Point title_centre;
    Curve curve = Curve::smooth;
};

// Lays out a flowchart. Null when the graph engine fails.
std::unique_ptr<FlowLayout> layout_flowchart(const Flowchart& chart, const LayoutConfig& config,
                                             const Theme& theme);

} // namespace mermaid::flowchart
