// A block diagram: blocks placed by the author on a grid of columns, nested blocks with
// grids of their own, empty cells, block arrows and links between blocks.
#pragma once

#include "common/style.h"
#include "flowchart/model.h"
#include "mermaid/mermaid.h"

#include <map>
#include <string>
#include <vector>

namespace mermaid {
struct Source;
}

namespace mermaid::block {

constexpr int kMaxColumns = 64;
constexpr int kMaxSpan = 64;
constexpr int kMaxDepth = 16; // nested blocks

enum class Kind { leaf, space, group, arrow };

// Which ways a block arrow points.
struct ArrowDirs {
    bool left = false, right = false, up = false, down = false;
};

struct Block {
    Kind kind = Kind::leaf;
    std::string id;
    std::string label; // '\n' separates lines
    flowchart::Shape shape = flowchart::Shape::rect;
    ArrowDirs arrow;
    int span = 1;
    int columns = 0;              // of a group; 0 puts every child in one row
    std::vector<size_t> children; // of a group, indices into the diagram's blocks
    std::vector<std::string> classes;
    Style style;
};

struct Link {
    std::string from, to;
    std::string label;
    flowchart::Stroke stroke = flowchart::Stroke::normal;
    bool arrow_start = false, arrow_end = true;
};

class BlockDiagram : public Diagram {
public:
    std::string title;
    std::vector<Block> blocks; // blocks[0] is the whole diagram, a group without a box
    std::map<std::string, size_t> index;
    std::vector<Link> links;
    std::map<std::string, Style> class_defs;

    std::string_view family() const override { return "block"; }
    std::unique_ptr<Layout> layout(const LayoutConfig& config, const Theme& theme) const override;
    Style style_of(const Block& b) const;
};

struct PlacedBlock {
    double x = 0, y = 0, w = 0, h = 0;
    std::vector<std::string> lines;
};

struct PlacedLink {
    Point a, b; // ends on the outlines
    bool arrow_start = false, arrow_end = true;
    flowchart::Stroke stroke = flowchart::Stroke::normal;
    std::vector<std::string> label;
    double label_w = 0, label_h = 0;
};

class BlockLayout : public Layout {
public:
    double w = 0, h = 0;
    std::string title;
    double title_y = 0;
    std::vector<Block> blocks;       // as parsed, with the styles resolved
    std::vector<PlacedBlock> placed; // parallel to blocks
    std::vector<PlacedLink> links;
    double font_size = 14;

    double width() const override { return w; }
    double height() const override { return h; }
    std::string svg(const Theme& theme) const override;
};

ParseResult parse(const Source& source);

} // namespace mermaid::block
