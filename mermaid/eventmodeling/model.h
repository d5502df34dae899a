// An event model: time frames in order, each an entity (screen, processor, command, read
// model or event) in a swimlane, joined by the flow from one frame to the next unless a
// frame resets it or names its sources.
#pragma once

#include "common/svg.h"
#include "mermaid/mermaid.h"

#include <string>
#include <vector>

namespace mermaid {
struct Source;
}

namespace mermaid::eventmodeling {

enum class Kind { screen, processor, command, read_model, event };

struct Frame {
    long number = 0;
    bool reset = false; // "rf": nothing flows into it from the frame before
    Kind kind = Kind::screen;
    std::string ns;                // namespace before the first '.', or empty
    std::string name;              // after the namespace
    std::vector<std::string> data; // lines of inline data or of its data block
    std::vector<long> sources;     // frames named with ->> or >f
    size_t lane = 0;
};

struct Lane {
    std::string title;
};

class EventModel : public Diagram {
public:
    std::string title;
    std::vector<Frame> frames;                    // ordered by number
    std::vector<Lane> lanes;                      // top to bottom
    std::vector<std::pair<size_t, size_t>> flows; // frame indices, from -> to

    std::string_view family() const override { return "eventmodeling"; }
    std::unique_ptr<Layout> layout(const LayoutConfig& config, const Theme& theme) const override;
};

struct Box {
    double x = 0, y = 0, w = 0, h = 0;
    Kind kind = Kind::screen;
    std::vector<std::string> name;
    std::vector<std::string> data;
};

struct LaneBand {
    double y = 0, h = 0;
    std::string title;
};

struct Flow {
    svg::Point a, b;
};

class EventModelLayout : public Layout {
public:
    double w = 0, h = 0;
    std::string title;
    double title_y = 0, title_font_size = 18;
    double font_size = 14, data_font_size = 12;
    double lane_x = 0, lane_w = 0;
    std::vector<LaneBand> lanes;
    std::vector<Box> boxes;
    std::vector<Flow> flows;

    double width() const override { return w; }
    double height() const override { return h; }
    std::string svg(const Theme& theme) const override;
};

ParseResult parse(const Source& source);

} // namespace mermaid::eventmodeling
