// A Venn diagram: sets drawn as circles, the overlaps of some of them labelled, and text
// placed in a set's or an overlap's own region.
#pragma once

#include "common/style.h"
#include "mermaid/mermaid.h"

#include <optional>
#include <string>
#include <vector>

namespace mermaid {
struct Source;
}

namespace mermaid::venn {

// Circles beyond this many cannot keep their overlaps readable.
constexpr size_t kMaxSets = 8;

struct Region {
    std::vector<size_t> sets; // indices into Venn::sets, ascending; one for a set
    std::string id;           // a set's identifier; empty for an overlap
    std::string label;
    std::optional<double> size;
    Style style;
    std::vector<size_t> texts; // indices into Venn::texts
};

struct TextNode {
    std::string id;
    std::string label;
    Style style;
};

class Venn : public Diagram {
public:
    std::string title;
    std::vector<Region> sets;   // sets[i].sets == {i}
    std::vector<Region> unions; // two or more sets each
    std::vector<TextNode> texts;

    std::string_view family() const override { return "venn"; }
    std::unique_ptr<Layout> layout(const LayoutConfig& config, const Theme& theme) const override;
};

struct Circle {
    double cx = 0, cy = 0, r = 0;
};

struct PlacedText {
    double x = 0, y = 0; // centre of the first line
    std::vector<std::string> lines;
    double size = 14;
    bool bold = false;
    Style style;
    std::vector<size_t> inside; // the circles the text sits in, for its background
    bool set_name = false;      // a set's own name, drawn in the set's colour
    size_t set = 0;
};

class VennLayout : public Layout {
public:
    double w = 0, h = 0;
    std::string title;
    double title_y = 0, title_font_size = 18;
    std::vector<Circle> circles;
    std::vector<Style> circle_styles;
    std::vector<PlacedText> texts;

    double width() const override { return w; }
    double height() const override { return h; }
    std::string svg(const Theme& theme) const override;
};

ParseResult parse(const Source& source);

} // namespace mermaid::venn
