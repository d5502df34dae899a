// C4 diagrams (context, container, component, dynamic and deployment): people, systems,
// containers and components inside nested boundaries, and the relations between them.
#pragma once

#include "common/placement.h"
#include "common/style.h"
#include "mermaid/mermaid.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace mermaid {
struct Source;
}

namespace mermaid::c4 {

enum class Kind { person, system, container, component };
enum class Form { box, database, queue };
enum class Hint { none, up, down, left, right, back };

// Colours set by UpdateElementStyle / UpdateBoundaryStyle / UpdateRelStyle, checked.
struct Colors {
    std::optional<Color> background, font, border;
};

struct Element {
    Kind kind = Kind::system;
    Form form = Form::box;
    bool external = false;
    std::string alias, label, techn, descr;
    int boundary = -1; // innermost boundary, or -1
    Colors colors;
};

struct Boundary {
    std::string alias, label;
    std::string type; // shown as [type] under the label
    std::string descr;
    int parent = -1;
    bool node = false; // a deployment node (solid border) rather than a boundary (dashed)
    Colors colors;
};

struct Relation {
    std::string from, to; // aliases of elements or boundaries
    std::string label, techn;
    bool both_ways = false;
    Hint hint = Hint::none;
    std::optional<Color> text_color, line_color;
};

class C4Diagram : public Diagram {
public:
    std::string keyword; // C4Context, C4Container, ...
    std::string title;
    std::vector<Element> elements;
    std::vector<Boundary> boundaries;
    std::vector<Relation> relations;
    std::map<std::string, size_t> element_index, boundary_index;

    std::string_view family() const override { return "c4"; }
    std::unique_ptr<Layout> layout(const LayoutConfig& config, const Theme& theme) const override;
};

struct PlacedElement {
    Box box; // the whole shape, a person's head included
    Text label, type, descr;
};

struct PlacedBoundary {
    Box box;
    Text label, type;
};

struct PlacedRelation {
    Path path; // from the outline of `from` to that of `to`
    Point label_centre;
    Text label, techn;
};

class C4Layout : public Layout {
public:
    double w = 0, h = 0;
    Text title;
    Point title_centre;
    std::vector<Element> elements;
    std::vector<Boundary> boundaries;
    std::vector<Relation> relations;
    std::vector<PlacedElement> placed;
    std::vector<PlacedBoundary> frames;
    std::vector<PlacedRelation> lines; // parallel to relations; an empty path is not drawn
    double font_size = 14, small_font_size = 12;

    double width() const override { return w; }
    double height() const override { return h; }
    std::string svg(const Theme& theme) const override;
};

// A person is a body with a head of this radius sitting on top of it.
constexpr double kHeadRadius = 24;

ParseResult parse(const Source& source);

} // namespace mermaid::c4
