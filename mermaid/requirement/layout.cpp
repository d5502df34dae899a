// Lays out a requirement diagram through the routed graph: each requirement or element is
// a box as wide as its longest line (long texts wrap), each relationship a line whose
// label node keeps the label between its ends.
#include "requirement/layout.h"
#include "common/routed_graph.h"
#include "common/text.h"

#include <algorithm>

namespace mermaid::requirement {
namespace {

constexpr double kMinWidth = 150;
constexpr double kFieldWrap = 360; // fields longer than this wrap onto further lines

// Adds "label: value" wrapped at kFieldWrap, one entry per line. An empty value adds nothing, so
// fields not given are not shown.
void add_field(std::vector<std::string>& out, const std::string& label, const std::string& value,
               double fs) {
    if (value.empty()) return;
    for (std::string& line : text::wrap(label + ": " + value, fs, kFieldWrap))
        out.push_back(std::move(line));
}

} // namespace

std::unique_ptr<Layout> RequirementDiagram::layout(const LayoutConfig& config,
                                                   const Theme& theme) const {
    auto out = std::make_unique<RequirementLayout>();
    const double fs = theme.font_size, small = theme.small_font_size;
    out->font_size = fs;
    out->small_font_size = small;
    routed::Input in;
    in.direction = direction;
    in.node_spacing = config.node_spacing;
    in.rank_spacing = config.rank_spacing;

    for (const Node& n : nodes) {
        PlacedNode p;
        p.style = node_style(n);
        p.stereotype = "\u00AB" + std::string(kind_title(n.kind)) + "\u00BB";
        p.name = make_text(n.name, fs, kFieldWrap, true);
        if (n.kind == Kind::element) {
            add_field(p.fields, "Type", n.type, fs);
            add_field(p.fields, "Doc Ref", n.doc_ref, fs);
        } else {
            add_field(p.fields, "ID", n.id, fs);
            add_field(p.fields, "Text", n.text, fs);
            add_field(p.fields, "Risk", n.risk, fs);
            add_field(p.fields, "Verification", n.verify, fs);
        }
        // The stereotype is measured at the small size. The width is the widest line plus padding
        // on both sides, but never below kMinWidth: a widest line of 100 gives max(150, 120) =
        // 150.
        double w = std::max(p.name.width, text::width(p.stereotype, small));
        for (const std::string& f : p.fields)
            w = std::max(w, text::width(f, fs));
        // The header holds the stereotype line and the name between two paddings. A fields
        // section, when present, adds two more paddings and one line height per field line.
        p.header_height = 2 * kSectionPadding + text::line_height(small) + p.name.height;
        p.box.width = std::max(kMinWidth, w + 2 * kBoxPadding);
        p.box.height = p.header_height;
        if (!p.fields.empty())
            p.box.height += 2 * kSectionPadding + p.fields.size() * text::line_height(fs);
        // Nodes and edges go in the same order as out->nodes and out->relations, so centres, paths
        // and label_centres are read back by index; a relation's source and target serve as node
        // indices.
        in.nodes.push_back({p.box.width, p.box.height, -1});
        out->nodes.push_back(std::move(p));
    }
    for (const Relation& r : relations) {
        PlacedRelation pr;
        pr.kind = r.kind;
        pr.label = make_text("\u00AB" + std::string(relation_name(r.kind)) + "\u00BB", small);
        routed::Edge e;
        e.from = r.source;
        e.to = r.target;
        // The label's size plus a margin of 8 across and 4 down is the room the router keeps for
        // it.
        e.label_width = pr.label.width + 8;
        e.label_height = pr.label.height + 4;
        in.edges.push_back(e);
        out->relations.push_back(std::move(pr));
    }

    auto result = routed::layout(in);
    if (!result) return nullptr;

    routed::Bounds b;
    for (size_t i = 0; i < out->nodes.size(); ++i)
        place_centred(out->nodes[i].box, result->centres[i], b);
    for (size_t i = 0; i < out->relations.size(); ++i) {
        PlacedRelation& r = out->relations[i];
        Path path = result->paths[i];
        // A path with fewer than four points is skipped, and that relation keeps an empty path.
        if (path.size() < 4) continue;
        // Ends and directions are taken before any shortening, so they mark where the line meets
        // each box.
        r.tail = path.front();
        r.head = path.back();
        r.tail_dir = routed::end_direction(path, true);
        r.head_dir = routed::end_direction(path, false);
        // A containment line is cut back by the marker's diameter, so it starts at the far side of
        // the circle rather than crossing it.
        if (r.kind == RelationKind::contains) shorten_start(path, 2 * kContainsRadius);
        r.label_centre = result->label_centres[i];
        r.path = std::move(path);
        for (const Point& q : r.path)
            b.add(q, 2);
        b.add(r.tail, 12), b.add(r.head, 12);
        add_label_room(b, r.label_centre, r.label);
    }
    // The frame moves every placed box and point by the same offset, so boxes, paths, ends and
    // label centres stay aligned.
    const Framing f = frame_with_title(b, title, out->title, theme, config.diagram_padding);
    for (PlacedNode& n : out->nodes)
        f.shift(n.box);
    for (PlacedRelation& r : out->relations) {
        for (Point& q : r.path)
            f.shift(q);
        f.shift(r.tail), f.shift(r.head), f.shift(r.label_centre);
    }
    out->set_frame(f);
    return out;
}

} // namespace mermaid::requirement
