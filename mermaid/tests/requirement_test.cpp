// Requirement diagrams: definitions, fields and relationships as the parser reads them,
// its errors, layout invariants, and the SVG's markers, colours and escaping.
#include "checks.h"
#include "common/text.h"
#include "fixtures.h"
#include "requirement/layout.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

using namespace mermaid;
using namespace mermaid::requirement;

namespace {

// Downcasts the parsed diagram. A dynamic_cast on a reference throws std::bad_cast when the parse
// produced another diagram type, so the test fails loudly instead of reading the wrong object.
const RequirementDiagram& diagram(const ParseResult& r) {
    return dynamic_cast<const RequirementDiagram&>(*r.diagram);
}

// The same checked downcast, from the generic layout to the requirement layout, so that the tests
// can reach nodes and relations.
const RequirementLayout& laid(const Layout& l) {
    return dynamic_cast<const RequirementLayout&>(l);
}

std::string check_layout(const RequirementDiagram& d, const RequirementLayout& l) {
    // Half a unit of slack absorbs rounding in the computed positions, so a box ending at W + 0.3
    // still counts as inside.
    const double W = l.width(), H = l.height(), tol = 0.5;
    for (size_t i = 0; i < l.nodes.size(); ++i) {
        const Box& b = l.nodes[i].box;
        const std::string& name = d.nodes[i].name;
        // Each box must lie within the picture's rectangle, from 0 to W and from 0 to H, give or
        // take tol.
        if (b.x < -tol || b.y < -tol || b.right() > W + tol || b.bottom() > H + tol)
            return name + " lies outside the picture";
        // Every laid-out field line, with kBoxPadding on both sides, must fit the box width.
        // Wrapped text is measured one line at a time at the layout's font size.
        for (const std::string& f : l.nodes[i].fields)
            if (text::width(f, l.font_size) + 2 * kBoxPadding > b.width + tol)
                return "a field of " + name + " is wider than its box";
        // Each pair is compared once (j < i). An overlap needs more than 1 unit of intersection on
        // both axes, so boxes that only touch pass. For example, boxes spanning x 0–100 and
        // 100–200 intersect by 0 horizontally.
        for (size_t j = 0; j < i; ++j) {
            const Box& o = l.nodes[j].box;
            if (std::min(b.right(), o.right()) - std::max(b.x, o.x) > 1 &&
                std::min(b.bottom(), o.bottom()) - std::max(b.y, o.y) > 1)
                return name + " and " + d.nodes[j].name + " overlap";
        }
    }
    // A point is on a border when it lies in the box grown by t but not in the box shrunk by t.
    // For a box with x from 10 to 110, x = 9 passes, while x = 50 at mid-height is "deep" and
    // fails.
    auto on_border = [](const Box& b, Point p) {
        const double t = 1.5;
        bool in = p.x >= b.x - t && p.x <= b.right() + t && p.y >= b.y - t && p.y <= b.bottom() + t;
        bool deep = p.x > b.x + t && p.x < b.right() - t && p.y > b.y + t && p.y < b.bottom() - t;
        return in && !deep;
    };
    for (size_t i = 0; i < d.relations.size(); ++i) {
        const PlacedRelation& r = l.relations[i];
        // A path with fewer than four points is reported as having no line.
        if (r.path.size() < 4) return "a relationship has no line";
        for (const Point& q : r.path)
            if (q.x < -tol || q.y < -tol || q.x > W + tol || q.y > H + tol)
                return "a line leaves the picture";
        // source and target are node indices, so the tail must touch the source box's outline and
        // the head must touch the target box's outline.
        if (!on_border(l.nodes[d.relations[i].source].box, r.tail))
            return "a line does not start at its source's border";
        if (!on_border(l.nodes[d.relations[i].target].box, r.head))
            return "a line does not end at its target's border";
    }
    return "";
}

} // namespace

TEST(RequirementParser, ReadsDefinitionsFieldsAndRelationships) {
    auto r = test::must_parse(R"(requirementDiagram
    direction LR
    %% keywords and enumerated values in any case
    Requirement r1 {
        ID: REQ 7
        Text: "Stop - fast, safely: always **now**"
        Risk: HIGH
        VerifyMethod: demonstration
    }
    functionalRequirement "needs-quotes" {
    }
    interfaceRequirement i1 {
        text: plain words.
    }
    physicalRequirement p1 {
    }
    designConstraint d1 {
        risk: low
    }
    element e1 {
        type: "test suite"
        docRef: qa/road
    }
    e1 - satisfies -> r1
    r1 <- verifies - e1
    "needs-quotes" - contains -> later
    r1 - traces -> i1
    performanceRequirement later {
    }
)");
    const RequirementDiagram& d = diagram(r);
    EXPECT_EQ(d.direction, graph::Direction::LR);
    // Seven definitions. "later" is used by a relationship before it is defined, and it still
    // counts only once.
    ASSERT_EQ(d.nodes.size(), 7u);
    const Node& r1 = d.nodes[0];
    EXPECT_EQ(r1.kind, Kind::requirement);
    EXPECT_EQ(r1.id, "REQ 7");
    // The quotes and the ** emphasis markers are stripped. The dash, comma and colon inside the
    // quotes are kept.
    EXPECT_EQ(r1.text, "Stop - fast, safely: always now");
    // Enumerated values are written in any case in the source and come back capitalised: HIGH
    // becomes High and demonstration becomes Demonstration.
    EXPECT_EQ(r1.risk, "High");
    EXPECT_EQ(r1.verify, "Demonstration");
    EXPECT_EQ(d.nodes[1].name, "needs-quotes");
    EXPECT_EQ(d.nodes[1].kind, Kind::functional);
    EXPECT_EQ(d.nodes[2].text, "plain words.");
    EXPECT_EQ(d.nodes[4].risk, "Low");
    EXPECT_EQ(d.nodes[5].kind, Kind::element);
    EXPECT_EQ(d.nodes[5].type, "test suite");
    EXPECT_EQ(d.nodes[5].doc_ref, "qa/road");
    EXPECT_EQ(d.nodes[6].kind, Kind::performance);
    ASSERT_EQ(d.relations.size(), 4u);
    // Both arrow forms read from the element to the requirement.
    for (int i : {0, 1}) {
        // "r1 <- verifies - e1" is stored the same way as the forward arrow. Source 5 is e1 and
        // target 0 is r1.
        EXPECT_EQ(d.relations[i].source, 5);
        EXPECT_EQ(d.relations[i].target, 0);
    }
    EXPECT_EQ(d.relations[1].kind, RelationKind::verifies);
    EXPECT_EQ(d.relations[2].kind, RelationKind::contains);
    // Index 6 is "later", so the forward reference resolves to the node defined at the end.
    EXPECT_EQ(d.relations[2].target, 6); // defined after its use
}

TEST(RequirementParser, ReadsStyles) {
    // This source covers ::: at definition time, classDef with two class names, class with a
    // quoted name, a later ::: and style applied to two nodes.
    auto r = test::must_parse(
        "requirementDiagram\n"
        "requirement a:::hot {\n}\nelement b {\n}\nelement \"c d\" {\n}\n"
        "classDef hot fill:#ff0000\nclassDef cold,calm stroke:#0000ff\n"
        "class b, \"c d\" cold\nb:::calm\nstyle a, b stroke-width:3px,color:#00ff00\n");
    const RequirementDiagram& d = diagram(r);
    // Colours are returned as uppercase hex.
    EXPECT_EQ(d.node_style(d.nodes[0]).fill->hex(), "#FF0000");
    // b collects "cold" from the class statement, then "calm" from b:::calm, in statement order.
    EXPECT_EQ(d.nodes[1].classes, (std::vector<std::string>{"cold", "calm"}));
    EXPECT_EQ(d.node_style(d.nodes[2]).stroke->hex(), "#0000FF");
    // "3px" is read as the number 3.
    EXPECT_EQ(*d.node_style(d.nodes[1]).stroke_width, 3);
    EXPECT_EQ(d.node_style(d.nodes[0]).color->hex(), "#00FF00");
}

TEST(RequirementParser, RejectsWhatTheGrammarDoesNot) {
    struct Case {
        const char* source;
        int line, column;
        const char* message_part;
    };
    const Case cases[] = {
        {"requirementDiagram\nrequirement r {\nrisk: extreme\n}", 3, 7, "Low, Medium or High"},
        {"requirementDiagram\nrequirement r {\nverifymethod: guess\n}", 3, 15, "verification"},
        {"requirementDiagram\nrequirement r {\nowner: me\n}", 3, 1, "id, text, risk"},
        {"requirementDiagram\nelement e {\nid: 1\n}", 3, 1, "type and docref"},
        {"requirementDiagram\nrequirement r {\nid\n}", 3, 1, "field like"},
        {"requirementDiagram\nrequirement r {\nid: 1", 2, 1, "never closed"},
        {"requirementDiagram\nrequirement r", 2, 14, "\"{\" is expected"},
        {"requirementDiagram\nrequirement r { id: 1 }", 2, 17, "line after"},
        {"requirementDiagram\nrequirement r {\ntext: a-b\n}", 3, 8, "double quotes"},
        {"requirementDiagram\nrequirement r {\ntext: \"abc\n}", 3, 7, "never closed"},
        {"requirementDiagram\nrequirement r {\ntext:\n}", 3, 6, "value is expected"},
        {"requirementDiagram\nrequirement r {\n}\nelement r {\n}", 4, 9, "already defined"},
        {"requirementDiagram\nrequirement \"\" {\n}", 2, 13, "empty"},
        {"requirementDiagram\na - owns -> b", 2, 5, "relationship type"},
        {"requirementDiagram\na - contains b", 2, 14, "\"->\""},
        {"requirementDiagram\na <- contains -> b", 2, 15, "\"-\""},
        {"requirementDiagram\nrequirement a {\n}\na - traces -> zz", 4, 15, "\"zz\" is not"},
        {"requirementDiagram\nx - traces -> y", 2, 1, "\"x\" is not"},
        {"requirementDiagram\na b", 2, 4, "relationship like"},
        {"requirementDiagram\ndirection XY", 2, 11, "TB, BT, LR or RL"},
        {"requirementDiagram\nrequirement a {\n}\nstyle a", 4, 7, "styles"},
        {"requirementDiagram\nrequirement a {\n}\na:::", 4, 5, "class name"},
        {"requirementDiagram\n-> b", 2, 1, "name is expected"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        auto r = parse(c.source);
        // An ASSERT inside the loop stops the whole test at the first source that parses.
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error.line, c.line) << describe(r.error);
        EXPECT_EQ(r.error.column, c.column) << describe(r.error);
        EXPECT_NE(r.error.message.find(c.message_part), std::string::npos) << r.error.message;
    }
}

TEST(RequirementLayout, BoxesHoldTheirFieldsAndLinesMeetTheirBorders) {
    std::vector<std::string> sources;
    test::add_corpus_sources(sources, "requirement-");
    // One generated source per direction. The unbroken run of 60 'w' characters cannot wrap at a
    // space, yet check_layout still needs each field line to fit its box. The source also has a
    // self-relation (a refines a) and a "copies" relation.
    for (const char* dir : {"TB", "LR", "BT", "RL"})
        sources.push_back(std::string("requirementDiagram\ndirection ") + dir +
                          "\nrequirement a {\ntext: \"" + std::string(60, 'w') +
                          " a long text that wraps onto a second line and a third one too\"\n}\n"
                          "element b {\ntype: x\n}\nelement c {\n}\n"
                          "b - satisfies -> a\na - contains -> c\nc - copies -> a\n"
                          "a - refines -> a\n");
    test::expect_sound_layouts<RequirementDiagram, RequirementLayout>(sources, &check_layout);

    // sources.back() is the RL variant.
    auto r = test::must_parse(sources.back());
    auto l = test::lay_out(r);
    const PlacedNode& a = laid(*l).nodes[0];
    EXPECT_GT(a.fields.size(), 2u); // the long text wrapped
    // The stereotype is the kind's name between guillemets.
    EXPECT_EQ(a.stereotype, "\u00ABRequirement\u00BB");
    // nodes[2] is c, an element declared with an empty body.
    EXPECT_TRUE(laid(*l).nodes[2].fields.empty()); // an element without fields
}

TEST(RequirementSvg, DrawsMarkersReadableTextAndEscapes) {
    auto r = test::must_parse("requirementDiagram\nrequirement \"<a & b>\" {\ntext: \"x < y\"\n}\n"
                              "element e {\n}\ne - satisfies -> \"<a & b>\"\n"
                              "\"<a & b>\" - contains -> e\nstyle e fill:#000000\n");
    auto l = test::lay_out(r);
    std::string svg = render_svg(*l, Theme::modern());
    EXPECT_EQ(test::check_svg(svg), "");
    // Node names are escaped: <, & and > appear as entities.
    EXPECT_NE(svg.find("&lt;a &amp; b&gt;"), std::string::npos);
    EXPECT_NE(svg.find("Text: x &lt; y"), std::string::npos);
    EXPECT_NE(svg.find("\u00ABsatisfies\u00BB"), std::string::npos);
    // One dashed line (satisfies), one solid line with the crossed circle (contains).
    size_t dashed = 0, pos = 0;
    // pos moves one past each hit, so the same occurrence is not counted twice.
    while ((pos = svg.find("stroke-dasharray", pos)) != std::string::npos)
        ++dashed, ++pos;
    EXPECT_EQ(dashed, 1u);
    EXPECT_NE(svg.find("<ellipse"), std::string::npos);
    // The element's black fill gets the light text colour.
    const Theme theme = Theme::modern();
    // Text on the black-filled element is drawn in the theme's background colour, in bold.
    std::string light_text = "fill=\"" + theme.background + "\" font-weight=\"bold\"";
    EXPECT_NE(svg.find(light_text), std::string::npos);
}

TEST(RequirementParser, RefusesBeyondItsLimits) {
    std::string nodes = "requirementDiagram\n";
    for (int i = 0; i <= 100; ++i)
        nodes += "element e" + std::to_string(i) + " {\n}\n";
    auto r = parse(nodes);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error.line, 202); // the 101st definition
    EXPECT_NE(r.error.message.find("more than 100"), std::string::npos);

    std::string links = "requirementDiagram\nelement a {\n}\n";
    for (int i = 0; i <= 150; ++i)
        links += "a - traces -> a\n";
    auto l = parse(links);
    ASSERT_FALSE(l);
    EXPECT_EQ(l.error.line, 154); // the 151st relationship
}
