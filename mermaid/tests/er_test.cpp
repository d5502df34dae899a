// Entity-relationship diagrams: attribute tables and cardinalities as the parser reads
// them, its errors, layout invariants and the SVG's escaping.
#include "checks.h"
#include "common/text.h"
#include "er/layout.h"
#include "fixtures.h"
#include "mermaid/mermaid.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace mermaid;
using namespace mermaid::er;

namespace {

using test::lay_out;
using test::must_parse;

const ErDiagram& diagram(const ParseResult& r) {
    return dynamic_cast<const ErDiagram&>(*r.diagram);
}

std::string check_layout(const ErDiagram& d, const ErLayout& l) {
    // The tolerance of half a unit absorbs rounding in the layout's coordinates.
    const double W = l.width(), H = l.height(), tol = 0.5;
    for (const PlacedEntity& e : l.entities) {
        const Box& b = e.box;
        if (b.x < -tol || b.y < -tol || b.right() > W + tol || b.bottom() > H + tol)
            return e.id + " lies outside the picture";
        if (e.name.width > b.width) return "the name of " + e.id + " is wider than its table";
        double columns = 0;
        // The check sums all four column widths, but only columns 0, 1 and 3 are compared against
        // attribute text below.
        for (int c = 0; c < 4; ++c)
            columns += e.column_widths[c];
        // The columns must add up to the table's width within the tolerance.
        if (std::abs(columns - b.width) > tol) return "the columns of " + e.id + " do not fill it";
        for (const Attribute& a : e.attributes)
            if (text::width(a.type, l.font_size) > e.column_widths[0] ||
                text::width(a.name, l.font_size) > e.column_widths[1] ||
                text::width(a.comment, l.font_size) > e.column_widths[3])
                return "an attribute of " + e.id + " is wider than its column";
        // The header plus one row per attribute must fit inside the box's height.
        if (e.header_height + e.attributes.size() * e.row_height > b.height + tol)
            return "the rows of " + e.id + " overflow it";
    }
    for (size_t i = 0; i < l.entities.size(); ++i)
        for (size_t j = i + 1; j < l.entities.size(); ++j) {
            const Box &a = l.entities[i].box, &b = l.entities[j].box;
            // Two boxes only count as overlapping when they share more than one unit on both axes,
            // so boxes that touch or nearly touch pass. For example, a.right 100 and b.x 99.5
            // share just 0.5 across.
            if (std::min(a.right(), b.right()) - std::max(a.x, b.x) > 1 &&
                std::min(a.bottom(), b.bottom()) - std::max(a.y, b.y) > 1)
                return l.entities[i].id + " and " + l.entities[j].id + " overlap";
        }
    // The layout's relationships are read at the same indices as the diagram's, so both lists must
    // be in the same order.
    for (size_t i = 0; i < d.relationships.size(); ++i) {
        const PlacedRelationship& r = l.relationships[i];
        // A path with fewer than four points counts as having no line.
        if (r.path.size() < 4) return "a relationship has no line";
        for (const Point& q : r.path)
            if (q.x < -tol || q.y < -tol || q.x > W + tol || q.y > H + tol)
                return "a line leaves the picture";
        // Each end's marker reaches out along the line from the box border it touches.
        auto on_border = [](const Box& b, Point p) {
            const double t = 1.5;
            bool in =
                p.x >= b.x - t && p.x <= b.right() + t && p.y >= b.y - t && p.y <= b.bottom() + t;
            return in && (std::abs(p.x - b.x) <= t || std::abs(p.x - b.right()) <= t ||
                          std::abs(p.y - b.y) <= t || std::abs(p.y - b.bottom()) <= t);
        };
        // Self-relationships, such as EMPLOYEE manages EMPLOYEE, skip the end-point check because
        // both ends belong to the same table.
        if (d.relationships[i].a != d.relationships[i].b &&
            (!on_border(l.entities[d.relationships[i].a].box, r.a_point) ||
             !on_border(l.entities[d.relationships[i].b].box, r.b_point)))
            return "a relationship does not end on its tables";
        // a_dir must be a unit vector; b_dir is not checked here.
        if (std::abs(std::hypot(r.a_dir.x, r.a_dir.y) - 1) > 1e-6) return "an end has no direction";
    }
    return "";
}

} // namespace

// The cases cover both the symbol form and the word form of ends, with solid ("--") and dotted
// ("..") lines.
TEST(ErParser, EveryCardinalityAndLineKind) {
    struct Case {
        const char* relation;
        Cardinality a, b;
        bool identifying;
    } cases[] = {
        {"||--||", Cardinality::exactly_one, Cardinality::exactly_one, true},
        {"|o--o|", Cardinality::zero_or_one, Cardinality::zero_or_one, true},
        {"}o..o{", Cardinality::zero_or_more, Cardinality::zero_or_more, false},
        {"}|..|{", Cardinality::one_or_more, Cardinality::one_or_more, false},
        {"||--o{", Cardinality::exactly_one, Cardinality::zero_or_more, true},
        {"one or zero to zero or many", Cardinality::zero_or_one, Cardinality::zero_or_more, true},
        {"1+ optionally to only one", Cardinality::one_or_more, Cardinality::exactly_one, false},
        {"many(0) to 1", Cardinality::zero_or_more, Cardinality::exactly_one, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.relation);
        // The quoted name with a hyphen and the "#amp;" entity test that the label comes back as
        // "uses & owns".
        ParseResult r = must_parse(std::string("erDiagram\nCUSTOMER ") + c.relation +
                                   " \"DELIVERY-ADDRESS\" : \"uses #amp; owns\"");
        const ErDiagram& d = diagram(r);
        ASSERT_EQ(d.relationships.size(), 1u);
        const Relationship& rel = d.relationships[0];
        EXPECT_EQ(d.entities[rel.a].id, "CUSTOMER");
        EXPECT_EQ(d.entities[rel.b].id, "DELIVERY-ADDRESS");
        EXPECT_EQ(rel.a_end, c.a);
        EXPECT_EQ(rel.b_end, c.b);
        EXPECT_EQ(rel.identifying, c.identifying);
        EXPECT_EQ(rel.label, "uses & owns");
    }
}

TEST(ErParser, AttributeBlocksAliasesAndStyles) {
    ParseResult r = must_parse(R"(erDiagram
    direction LR
    p[Person] {
        string firstName PK, FK "the given name"
        decimal(10,2) balance UK
        string[] tags
        int *id
    }
    CAR["Motor car"] {}
    p ||--o{ CAR : drives
    classDef hot fill:#f00
    class CAR hot
    style p stroke:#00f)");
    const ErDiagram& d = diagram(r);
    EXPECT_EQ(d.direction, graph::Direction::LR);
    // index.at throws std::out_of_range if the id is not there, which fails the test.
    const Entity& p = d.entities[d.index.at("p")];
    EXPECT_EQ(p.label, "Person");
    ASSERT_EQ(p.attributes.size(), 4u);
    EXPECT_EQ(p.attributes[0].type, "string");
    EXPECT_EQ(p.attributes[0].name, "firstName");
    EXPECT_EQ(p.attributes[0].keys, (std::vector<std::string>{"PK", "FK"}));
    EXPECT_EQ(p.attributes[0].comment, "the given name");
    EXPECT_EQ(p.attributes[1].type, "decimal(10,2)");
    EXPECT_EQ(p.attributes[1].keys, std::vector<std::string>{"UK"});
    EXPECT_EQ(p.attributes[2].type, "string[]");
    // The leading "*" stays part of the attribute's name.
    EXPECT_EQ(p.attributes[3].name, "*id");
    EXPECT_EQ(d.entities[d.index.at("CAR")].label, "Motor car");
    // Colours given as lowercase hex are stored and reported as uppercase hex.
    EXPECT_EQ(d.entity_style(d.entities[d.index.at("CAR")]).fill->hex(), "#FF0000");
    EXPECT_EQ(d.entity_style(p).stroke->hex(), "#0000FF");
}

TEST(ErParser, RejectsWhatTheGrammarDoesNotAllow) {
    const test::ErrorCase cases[] = {
        {"erDiagram\nA ||--o{ B", 2, 11},               // label missing
        {"erDiagram\nA ||-o{ B : x", 2, 5},             // not a line
        {"erDiagram\nA ||--x{ B : x", 2, 7},            // no such end
        {"erDiagram\nA <-> B : x", 2, 3},               // not a relationship
        {"erDiagram\nA ||--o{ B : two words", 2, 14},   // unquoted label with spaces
        {"erDiagram\nA {\nstring", 3, 7},               // attribute name missing
        {"erDiagram\nA {\nstring name XK", 3, 13},      // no such key
        {"erDiagram\nA {\nstring name PK,", 3, 16},     // key after the comma missing
        {"erDiagram\nA {\nstring name \"c\" x", 3, 16}, // text after the comment
        {"erDiagram\nA {\nstring name", 2, 1},          // block never closed
        {"erDiagram\nA {\nstring name\nA ||--o{ B : has", 2, 1, "never closed"},
        {"erDiagram\nA one to B : x", 2, 3},      // no such word
        {"erDiagram\ndirection SIDEWAYS", 2, 11}, // no such direction
    };
    test::expect_parse_errors(cases);
}

TEST(ErLayout, CorpusAndFeaturesKeepTheInvariants) {
    // The first source covers a self-relationship, an entity with no relationships, and a long
    // attribute comment. The second covers a three-entity cycle laid out left to right.
    std::vector<std::string> sources = {
        R"(erDiagram
    title Shop
    CUSTOMER ||--o{ ORDER : places
    CUSTOMER }|..|{ DELIVERY-ADDRESS : uses
    ORDER ||--|{ LINE-ITEM : contains
    ORDER |o--o| INVOICE : "billed by"
    EMPLOYEE ||--o{ EMPLOYEE : manages
    CUSTOMER {
        string name PK "a rather long comment about the name"
    }
    LONELY)",
        "erDiagram\ndirection LR\nA ||--o{ B : x\nB ||--o{ C : y\nC ||--o{ A : z",
    };
    test::add_corpus_sources(sources, "er-");
    // The template's Diagram and Laid types are deduced from check_layout's signature.
    test::expect_sound_layouts(sources, check_layout);
}

TEST(ErSvg, SourceTextIsEscaped) {
    ParseResult r = must_parse(R"(erDiagram
    A["<script>x</script>"] {
        string name "a < b & 'c'"
    }
    A ||--o{ B : "</svg> & <g>"
    style A fill:red" onload="x,stroke:url(#x))");
    std::string svg = render_svg(*lay_out(r), Theme::modern());
    EXPECT_EQ(test::check_svg(svg), "");
    EXPECT_NE(svg.find("&lt;script&gt;x&lt;/script&gt;"), std::string::npos);
    EXPECT_NE(svg.find("a &lt; b &amp; &apos;c&apos;"), std::string::npos);
    EXPECT_NE(svg.find("&lt;/svg&gt; &amp; &lt;g&gt;"), std::string::npos);
    // The style's "url(" value must not reach the SVG.
    EXPECT_EQ(svg.find("url("), std::string::npos);
}
