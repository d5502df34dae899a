// A fishbone (cause and effect) diagram: the problem at the head, categories as bones off
// the spine, and causes nested under them to any depth.
#pragma once

#include "common/svg.h"
#include "mermaid/mermaid.h"

#include <string>
#include <vector>

namespace mermaid {
struct Source;
}

namespace mermaid::ishikawa {

// Deeper causes would no longer fit beside their bone.
constexpr size_t kMaxDepth = 6;

struct Cause {
    std::string text;
    bool gap = false; // "[]": keeps the place of a branch without drawing one
    std::vector<Cause> causes;
};

class Fishbone : public Diagram {
public:
    std::string title;
    std::string problem;
    std::vector<Cause> categories;

    std::string_view family() const override { return "ishikawa"; }
    std::unique_ptr<Layout> layout(const LayoutConfig& config, const Theme& theme) const override;
};

struct Segment {
    svg::Point a, b;
    bool arrow = false; // a head at b
    double width = 1.2;
};

struct Label {
    double x = 0, y = 0; // x of the anchor, y of the first line's centre
    std::vector<std::string> lines;
    svg::Anchor anchor = svg::Anchor::end;
};

struct Box {
    double x = 0, y = 0, w = 0, h = 0;
    std::vector<std::string> lines;
    size_t color = 0;
};

class FishboneLayout : public Layout {
public:
    double w = 0, h = 0;
    std::string title;
    double title_y = 0;
    Box head;
    std::vector<Box> categories;
    std::vector<Segment> segments; // spine first, then bones and stems
    std::vector<Label> labels;
    double font_size = 14, title_font_size = 18;

    double width() const override { return w; }
    double height() const override { return h; }
    std::string svg(const Theme& theme) const override;
};

ParseResult parse(const Source& source);

} // namespace mermaid::ishikawa
