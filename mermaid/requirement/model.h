// A requirement diagram: requirements (of six kinds, with id, text, risk and verification
// method), elements (with type and document reference), and typed relationships between
// them, laid out as a layered graph.
#pragma once

#include "common/graph_layout.h"
#include "common/style.h"
#include "mermaid/mermaid.h"

#include <map>
#include <string>
#include <vector>

namespace mermaid {
struct Source;
}

namespace mermaid::requirement {

enum class Kind {
    requirement,
    functional,
    interface,
    performance,
    physical,
    design_constraint,
    element,
};

// The stereotype shown above a node's name, e.g. "Functional Requirement".
std::string_view kind_title(Kind k);

struct Node {
    std::string name;
    Kind kind = Kind::requirement;
    // Requirements: id, text, risk ("Low", "Medium", "High") and verification method
    // ("Analysis", "Inspection", "Test", "Demonstration"); elements: type and docRef. Empty
    // when not given; only given fields are shown.
    std::string id, text, risk, verify;
    std::string type, doc_ref;
    std::vector<std::string> classes;
    Style style;
};

enum class RelationKind { contains, copies, derives, satisfies, verifies, refines, traces };
std::string_view relation_name(RelationKind k);

struct Relation {
    int source = 0, target = 0; // the arrow points at the target
    RelationKind kind = RelationKind::contains;
};

// Bounds that keep the layered layout well under a second.
constexpr size_t kMaxNodes = 100;
constexpr size_t kMaxRelations = 150;

class RequirementDiagram final : public Diagram {
public:
    std::string title;
    graph::Direction direction = graph::Direction::TB;
    std::vector<Node> nodes;
    std::map<std::string, int> index;
    std::vector<Relation> relations;
    std::map<std::string, Style> class_defs;

    Style node_style(const Node& n) const;

    std::string_view family() const override { return "requirement"; }
    std::unique_ptr<Layout> layout(const LayoutConfig& config, const Theme& theme) const override;
};

ParseResult parse(const Source& source);

} // namespace mermaid::requirement
