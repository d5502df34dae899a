// A requirement diagram with every position fixed: boxes with a stereotype, a name and
// their fields, and relationship lines with their labels and end markers.
#pragma once

#include "common/framed_layout.h"
#include "common/geometry.h"
#include "common/placement.h"
#include "requirement/model.h"

namespace mermaid::requirement {

struct PlacedNode {
    Box box;
    std::string stereotype; // «Functional Requirement»
    Text name;
    std::vector<std::string> fields; // "ID: 1", wrapped into lines
    double header_height = 0;        // the divider lies below this
    Style style;
};

struct PlacedRelation {
    RelationKind kind = RelationKind::contains;
    Path path;                // shortened for the containment marker
    Point tail, head;         // where the line meets the boxes
    Point tail_dir, head_dir; // unit vectors pointing into each box
    Text label;
    Point label_centre;
};

class RequirementLayout final : public FramedLayout {
public:
    std::string svg(const Theme& theme) const override;

    std::vector<PlacedNode> nodes;
    std::vector<PlacedRelation> relations;
    double small_font_size = 12;
};

// Text padding inside a box.
constexpr double kBoxPadding = 10;
constexpr double kSectionPadding = 8;
// The containment marker: a circle with a cross, touching the source's box.
constexpr double kContainsRadius = 7;

} // namespace mermaid::requirement
