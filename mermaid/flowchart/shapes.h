// Node shapes: their size around a label, their outline (where links end) and drawing.
#pragma once

#include "common/geometry.h"
#include "common/svg.h"
#include "flowchart/model.h"

namespace mermaid::flowchart {

struct Size {
    double width = 0;
    double height = 0;
};

// The node's size for a label block of the given size (0 by 0 for no label).
Size shape_size(Shape shape, Size label, double font_size);
// Whether a point given relative to the node's centre lies inside its outline.
bool shape_contains(Shape shape, Size node, Point p);
// Where the label's centre sits relative to the node's centre (shapes whose body is
// off-centre, like the document's wavy bottom, move it).
Point label_offset(Shape shape, Size node, double label_height = 0);
// Whether the shape shows its label (small markers like the filled circle do not).
bool shape_has_label(Shape shape);
void draw_shape(svg::Writer& w, Shape shape, Point centre, Size node, const svg::Paint& paint,
                const std::string& accent, double label_height = 0);

} // namespace mermaid::flowchart
