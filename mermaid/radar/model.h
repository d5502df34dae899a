// A radar chart: axes around a centre, and curves that give a value on every axis,
// drawn over a graticule of rings (circles or polygons) with a legend beside it.
#pragma once

#include "common/svg.h"
#include "mermaid/mermaid.h"

#include <optional>
#include <string>
#include <vector>

namespace mermaid {
struct Source;
}

namespace mermaid::radar {

struct Axis {
    std::string id;
    std::string label; // the id when none is given
};

struct Curve {
    std::string id;
    std::string label;
    std::vector<double> values; // one per axis, in axis order
};

enum class Graticule { circle, polygon };

// Bounds that keep every radar quick to draw and readable.
constexpr size_t kMaxAxes = 100;
constexpr size_t kMaxCurves = 100;
constexpr int kMaxTicks = 50;

class Radar : public Diagram {
public:
    std::string title;
    std::vector<Axis> axes;
    std::vector<Curve> curves;
    bool show_legend = true;
    int ticks = 5;
    double min = 0;
    std::optional<double> max; // the largest value when not given
    Graticule graticule = Graticule::circle;

    // The value at the outer ring.
    double top() const;

    std::string_view family() const override { return "radar"; }
    std::unique_ptr<Layout> layout(const LayoutConfig& config, const Theme& theme) const override;
};

struct PlacedAxis {
    svg::Point end;   // where the axis line meets the outer ring
    svg::Point label; // baseline anchor of the label
    svg::Anchor anchor = svg::Anchor::middle;
    std::string text;
};

struct PlacedCurve {
    std::vector<svg::Point> points; // one per axis
    std::string color;
};

struct LegendRow {
    std::string text;
    std::string color;
    double y = 0; // top of the colour box
};

struct TickLabel {
    svg::Point at; // baseline start
    std::string text;
};

class RadarLayout : public Layout {
public:
    double w = 0, h = 0;
    std::string title;
    double title_x = 0, title_y = 0;
    double cx = 0, cy = 0, radius = 0;
    Graticule graticule = Graticule::circle;
    std::vector<double> rings; // radii, innermost first
    std::vector<PlacedAxis> axes;
    std::vector<PlacedCurve> curves;
    std::vector<TickLabel> tick_labels;
    std::vector<LegendRow> legend;
    double legend_x = 0;
    double font_size = 14, small_font_size = 12, title_font_size = 18;

    double width() const override { return w; }
    double height() const override { return h; }
    std::string svg(const Theme& theme) const override;
};

ParseResult parse(const Source& source);

} // namespace mermaid::radar
