// A Wardley map: components placed by visibility (up) and evolution (right) on a canvas of
// a given size, the links between them, evolution arrows, pipelines, notes, numbered
// annotations, forces and the evolution stages along the bottom axis.
#pragma once

#include "common/svg.h"
#include "mermaid/mermaid.h"

#include <optional>
#include <string>
#include <vector>

namespace mermaid {
struct Source;
}

namespace mermaid::wardley {

enum class Strategy { none, build, buy, outsource, market };

struct Component {
    std::string name;
    double visibility = 0, evolution = 0;
    bool anchor = false;
    bool pipeline_parent = false;
    std::optional<svg::Point> label_offset; // pixels from the component
    bool inertia = false;
    Strategy strategy = Strategy::none;
    std::optional<double> evolve_to;
    std::optional<svg::Point> trend; // (evolution, visibility)
};

struct Link {
    size_t from = 0, to = 0;
    bool flow = false;
    bool arrow_from = false, arrow_to = false;
    std::string label;
};

struct Pipeline {
    size_t parent = 0;
    std::vector<size_t> members;
};

struct Placed {
    std::string text;
    double visibility = 0, evolution = 0;
};

struct Annotation {
    int number = 0;
    std::vector<std::pair<double, double>> places; // (visibility, evolution)
    std::string text;
};

struct Stage {
    std::string label;
    double end = 0; // evolution where the stage ends
};

class WardleyMap : public Diagram {
public:
    std::string title;
    double width = 1100, height = 600;
    std::vector<Stage> stages;
    std::vector<Component> components;
    std::vector<Link> links;
    std::vector<Pipeline> pipelines;
    std::vector<Placed> notes;
    std::vector<Placed> accelerators, deaccelerators;
    std::vector<Annotation> annotations;
    std::optional<std::pair<double, double>> annotations_at; // (visibility, evolution)

    std::string_view family() const override { return "wardley"; }
    std::unique_ptr<Layout> layout(const LayoutConfig& config, const Theme& theme) const override;
};

// The map in pixels: the plot area and the source's own coordinates turned into points.
class WardleyLayout : public Layout {
public:
    WardleyMap map; // a copy, so that the layout outlives the parsed diagram
    double w = 0, h = 0;
    double left = 0, top = 0, right = 0, bottom = 0; // the plot area
    double font_size = 12, title_font_size = 16;

    svg::Point at(double visibility, double evolution) const {
        return {left + evolution * (right - left), bottom - visibility * (bottom - top)};
    }
    double width() const override { return w; }
    double height() const override { return h; }
    std::string svg(const Theme& theme) const override;
};

ParseResult parse(const Source& source);

} // namespace mermaid::wardley
