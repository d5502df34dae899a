// A parsed flowchart: nodes, links, subgraphs and their styles, in source order.
#pragma once

#include "common/graph_layout.h"
#include "common/style.h"
#include "mermaid/mermaid.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace mermaid::flowchart {

enum class Shape {
    // Devices and stores drawn as small pictures around the label.
    person,
    browser,
    console,
    folder,
    bucket,
    // Icons and images need assets the renderer does not have: a labelled frame of the
    // same size stands in for them.
    icon_placeholder,
    image_placeholder,
    rect,
    rounded,
    stadium,
    subroutine,
    cylinder,
    circle,
    double_circle,
    asymmetric,
    rhombus,
    hexagon,
    lean_right,
    lean_left,
    trapezoid,
    inv_trapezoid,
    document,
    documents,
    processes,
    manual_input,
    small_circle,
    filled_circle,
    framed_circle,
    triangle,
    text,
    notched_rect,
    lined_rect,
    fork,
    hourglass,
    brace_left,
    brace_right,
    braces,
    bolt,
    delay,
    h_cylinder,
    lined_cylinder,
    curved_trapezoid,
    divided_rect,
    flipped_triangle,
    window_pane,
    crossed_circle,
    notched_pentagon,
    bow_rect,
    tagged_document,
    tagged_rect,
    paper_tape,
    lined_document,
    datastore,
    cloud,
    bang,
    hourglass_sideways, // the hourglass in left-right charts, so links meet its sides
};

using Direction = graph::Direction;

struct Node {
    std::string id;
    std::string label; // decoded text; '\n' separates lines
    Shape shape = Shape::rect;
    std::vector<std::string> classes;
    Style style;
    bool defined = false;            // given a shape or label somewhere, not just named in a link
    double asset_w = 0, asset_h = 0; // an icon's or image's size (w:, h:), 0 when not given
};

enum class Stroke { normal, thick, dotted, invisible };
enum class End { none, arrow, circle, cross };

struct Edge {
    std::string from;
    std::string to;
    std::string label;
    Stroke stroke = Stroke::normal;
    End start = End::none;
    End end = End::arrow;
    int length = 1; // ranks spanned, from the number of dashes
    Style style;
};

struct Subgraph {
    std::string id;
    std::string title;
    int parent = -1;
    std::optional<Direction> direction;
    std::vector<std::string> nodes;     // direct member nodes
    std::vector<std::string> mentioned; // every id named inside, for membership
    std::vector<std::string> classes;
    Style style;
};

// How links are drawn: smooth curves, straight segments, or right-angled steps.
enum class Curve { smooth, linear, step };

class Flowchart final : public Diagram {
public:
    std::string title;
    Curve curve = Curve::smooth;
    Direction direction = Direction::TB;
    std::vector<Node> nodes;
    std::map<std::string, size_t> node_index;
    std::vector<Edge> edges;
    std::vector<Subgraph> subgraphs;
    std::map<std::string, size_t> subgraph_index;
    std::map<std::string, Style> class_defs;
    Style default_link_style;

    std::string_view family() const override { return "flowchart"; }
    std::unique_ptr<Layout> layout(const LayoutConfig& config, const Theme& theme) const override;

    // The style a node or subgraph is drawn with: the "default" class, then its classes in
    // order, then its own style statements.
    Style node_style(const Node& n) const;
    Style subgraph_style(const Subgraph& s) const;
};

// Parses a prepared flowchart source (the text after front matter and comments).
ParseResult parse(const struct Source& source);

} // namespace mermaid::flowchart
