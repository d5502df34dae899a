// A Sankey diagram: flows between named nodes, read from CSV-like lines
// "source,target,value". Nodes stand in columns by how far along the flow they are; each
// is as tall as the larger of what flows in and out of it, and links are bands as thick
// as their value.
#pragma once

#include "common/svg.h"
#include "mermaid/mermaid.h"

#include <string>
#include <vector>

namespace mermaid {
struct Source;
}

namespace mermaid::sankey {

struct Link {
    int source = 0, target = 0;
    double value = 0;
};

enum class Alignment { justify, left, right, center };
enum class LinkColor { gradient, source, target, fixed };

// Bounds that keep every Sankey diagram quick to lay out.
constexpr size_t kMaxNodes = 1000;
constexpr size_t kMaxLinks = 2000;

class Sankey : public Diagram {
public:
    std::vector<std::string> nodes; // in order of first mention
    std::vector<Link> links;
    // From the configuration.
    bool show_values = true;
    Alignment alignment = Alignment::justify;
    LinkColor link_color = LinkColor::gradient;
    std::string fixed_color;    // "#rrggbb", for LinkColor::fixed
    std::string prefix, suffix; // around shown values
    double width = 600, height = 400;

    std::string_view family() const override { return "sankey"; }
    std::unique_ptr<Layout> layout(const LayoutConfig& config, const Theme& theme) const override;
};

struct PlacedNode {
    double x = 0, y = 0, w = 0, h = 0;
    int column = 0;
    double value = 0;
    std::string color;
    std::string label;   // name, and the value when shown
    svg::Point label_at; // baseline anchor
    svg::Anchor anchor = svg::Anchor::start;
};

struct PlacedLink {
    int source = 0, target = 0;
    double x0 = 0, x1 = 0; // the source's right side and the target's left side
    double y0 = 0, y1 = 0; // centre of the band at each end
    double thickness = 0;
};

class SankeyLayout : public Layout {
public:
    double w = 0, h = 0;
    std::vector<PlacedNode> nodes;
    std::vector<PlacedLink> links;
    LinkColor link_color = LinkColor::gradient;
    std::string fixed_color;
    double font_size = 14;

    double width() const override { return w; }
    double height() const override { return h; }
    std::string svg(const Theme& theme) const override;
};

ParseResult parse(const Source& source);

} // namespace mermaid::sankey
