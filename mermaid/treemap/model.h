// A treemap: nested sections and leaves with values, drawn as nested rectangles whose
// areas are proportional to the values (a section's value is the sum of its leaves').
#pragma once

#include "common/style.h"
#include "common/svg.h"
#include "mermaid/mermaid.h"

#include <map>
#include <string>
#include <vector>

namespace mermaid {
struct Source;
}

namespace mermaid::treemap {

struct Node {
    std::string name;
    double value = 0;  // a leaf's own value, or the sum of a section's children
    bool leaf = false; // written with a value
    int parent = -1;
    std::vector<int> children;
    std::string class_name; // from ":::name", may be empty
};

// How values are written: the parts of a d3-style format string that matter for
// treemaps ("$", "," grouping, ".2" precision with "f", "%").
struct ValueFormat {
    bool currency = false;
    bool grouping = true;
    int precision = -1; // fixed decimals; -1 for as many as the value needs (up to 2)
    bool percent = false;
    std::string format(double v) const;
};
ValueFormat parse_value_format(std::string_view spec);

// Bounds that keep every treemap quick to lay out and its nesting readable.
constexpr size_t kMaxNodes = 5000;
constexpr int kMaxDepth = 32;

class Treemap : public Diagram {
public:
    std::string title;
    std::vector<Node> nodes;
    std::vector<int> roots; // nodes written least indented
    std::map<std::string, Style> class_defs;
    bool show_values = true;
    ValueFormat value_format;

    std::string_view family() const override { return "treemap"; }
    std::unique_ptr<Layout> layout(const LayoutConfig& config, const Theme& theme) const override;
};

struct PlacedNode {
    int node = 0;
    double x = 0, y = 0, w = 0, h = 0;
    bool leaf = false;
    // Colours are worked out when drawing, from the theme: a shade of the group's chart
    // colour (the neutral frame when group is -1), unless the node's class sets them.
    int group = -1;
    int depth = 0;
    Style style; // from the node's class

    // Text, each empty when it does not fit. Sections write the name at the top left and
    // the value at the top right; leaves write both centred.
    std::string name, value;
    double name_size = 12, value_size = 10;
    svg::Point name_at, value_at; // baselines
};

class TreemapLayout : public Layout {
public:
    double w = 0, h = 0;
    std::string title;
    double title_x = 0, title_y = 0;
    std::vector<PlacedNode> boxes; // parents before children
    double title_font_size = 18;

    double width() const override { return w; }
    double height() const override { return h; }
    std::string svg(const Theme& theme) const override;
};

struct BoxColors {
    std::string fill, stroke, text;
    double stroke_width = 1;
};
BoxColors box_colors(const PlacedNode& box, const Theme& theme);

ParseResult parse(const Source& source);

} // namespace mermaid::treemap
