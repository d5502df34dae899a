// A Cynefin framework: the five domains with the items placed in them, and the moves
// between domains. The domains always sit in the same places; only their contents vary.
#pragma once

#include "common/svg.h"
#include "mermaid/mermaid.h"

#include <array>
#include <string>
#include <vector>

namespace mermaid {
struct Source;
}

namespace mermaid::cynefin {

enum class Domain { complex, complicated, clear, chaotic, confusion };
constexpr size_t kDomains = 5;

// The keyword of a domain as the source spells it.
std::string_view keyword(Domain d);
// Its name as drawn: "Complex", ...
std::string_view display_name(Domain d);

struct Transition {
    Domain from = Domain::complex, to = Domain::complex;
    std::string label;
};

class Cynefin : public Diagram {
public:
    std::string title;
    std::array<std::vector<std::string>, kDomains> items; // by Domain
    std::vector<Transition> transitions;                  // never from a domain to itself
    bool descriptions = true; // the decision model and practice under each domain's name

    std::string_view family() const override { return "cynefin"; }
    std::unique_ptr<Layout> layout(const LayoutConfig& config, const Theme& theme) const override;
};

struct Badge {
    double x = 0, y = 0, w = 0, h = 0;
    std::vector<std::string> lines;
};

struct Region {
    double x = 0, y = 0, w = 0, h = 0; // the quadrant, or the ellipse's bounding box
    double name_y = 0;                 // baseline of the domain's name
    std::vector<std::pair<double, std::string>> subtitles; // baseline, text
    std::vector<Badge> badges;
    size_t color = 0;
};

struct Arrow {
    std::string path; // SVG path data of the curve
    std::vector<svg::Point> head;
    Badge label; // empty lines when unlabelled
};

class CynefinLayout : public Layout {
public:
    double w = 0, h = 0;
    std::string title;
    double title_y = 0;
    std::array<Region, kDomains> regions;
    std::string boundary_h, boundary_v; // wavy dashed borders between the quadrants
    std::string cliff;                  // the fall from clear into chaotic
    std::vector<Arrow> arrows;
    double font_size = 14, small_font_size = 12, name_font_size = 16, title_font_size = 18;

    double width() const override { return w; }
    double height() const override { return h; }
    std::string svg(const Theme& theme) const override;
};

ParseResult parse(const Source& source);

} // namespace mermaid::cynefin
