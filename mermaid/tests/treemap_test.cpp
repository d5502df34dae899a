// Treemaps: the indented grammar, areas proportional to values, and the SVG.
#include "checks.h"
#include "common/text.h"
#include "fixtures.h"
#include "treemap/model.h"

#include <cmath>
#include <gtest/gtest.h>
#include <map>

using namespace mermaid;

namespace {

// Checks the treemap diagram: the indented, quoted-item grammar with values and classes, value
// formatting, the squarified layout's areas, colours and label fitting, and the SVG. as_map and
// lay_out downcast the parsed diagram and its layout, the latter taking ownership by static_cast.
// check walks the placed boxes in order and returns the first broken geometric invariant as a
// message, or an empty string, so tests and the corpus run assert equality with "". It records
// each box before looking up the parent's box, so the containment test applies only when the
// parent's box came earlier in l.boxes.
const treemap::Treemap& as_map(const ParseResult& r) {
    return dynamic_cast<const treemap::Treemap&>(*r.diagram);
}

std::unique_ptr<treemap::TreemapLayout> lay_out(const treemap::Treemap& t) {
    auto l = t.layout(LayoutConfig{}, Theme::modern());
    return std::unique_ptr<treemap::TreemapLayout>(
        static_cast<treemap::TreemapLayout*>(l.release()));
}

// True when the first box lies within the second, with 1e-6 slack on every edge so that rounding
// in the layout does not count as spilling over.
bool inside(const treemap::PlacedNode& in, const treemap::PlacedNode& out) {
    return in.x >= out.x - 1e-6 && in.y >= out.y - 1e-6 && in.x + in.w <= out.x + out.w + 1e-6 &&
           in.y + in.h <= out.y + out.h + 1e-6;
}

// The first broken invariant, or "": boxes inside the picture and inside their parent's
// box, siblings apart, every leaf's text inside its box.
std::string check(const treemap::Treemap& t, const treemap::TreemapLayout& l) {
    std::map<int, const treemap::PlacedNode*> by_node;
    for (const auto& b : l.boxes) {
        const std::string& name = t.nodes[b.node].name;
        // Boxes must stay within 0..l.w and 0..l.h, with no tolerance at the picture edge.
        if (b.x < 0 || b.y < 0 || b.x + b.w > l.w || b.y + b.h > l.h)
            return name + " lies outside the picture";
        by_node[b.node] = &b;
        int parent = t.nodes[b.node].parent;
        if (parent >= 0 && by_node.count(parent) && !inside(b, *by_node[parent]))
            return name + " is not inside its section";
        // Leaf labels are centred on name_at.x, so half the measured width must fit on each side;
        // leaves whose text was dropped are skipped.
        if (b.leaf && !b.name.empty()) {
            // Measures b.name, the text actually placed, at its own name_size, not the node's full
            // name.
            double tw = text::width(b.name, b.name_size);
            if (b.name_at.x - tw / 2 < b.x || b.name_at.x + tw / 2 > b.x + b.w)
                return name + "'s label is wider than its box";
        }
    }
    // Compares every ordered pair of boxes, which is quadratic; only boxes with the same parent
    // are tested, and the strict 1e-6 margins let boxes share an edge.
    for (const auto& a : l.boxes)
        for (const auto& b : l.boxes)
            if (&a != &b && t.nodes[a.node].parent == t.nodes[b.node].parent &&
                a.x < b.x + b.w - 1e-6 && b.x < a.x + a.w - 1e-6 && a.y < b.y + b.h - 1e-6 &&
                b.y < a.y + a.h - 1e-6)
                return t.nodes[a.node].name + " overlaps " + t.nodes[b.node].name;
    return "";
}

} // namespace

TEST(TreemapParser, ReadsNestingValuesAndClasses) {
    // Single quotes and a comma before the value are accepted, and the tab-indented "C" is a child
    // of Root like A and B, giving children 1, 4 and 5.
    auto r = parse("treemap-beta\n"
                   "title Disk\n"
                   "\"Root\"\n"
                   "    \"A\":::hot\n"
                   "        \"a1\": 10\n"
                   "        'a2' , 5.5 :::cold\n"
                   "    \"B\": 4\n"
                   "\t\"C\"\n"
                   "classDef hot fill:#f00,color:#fff;\n");
    ASSERT_TRUE(r) << describe(r.error);
    const auto& t = as_map(r);
    EXPECT_EQ(t.title, "Disk");
    ASSERT_EQ(t.nodes.size(), 6u);
    ASSERT_EQ(t.roots, std::vector<int>{0});
    EXPECT_EQ(t.nodes[0].children, (std::vector<int>{1, 4, 5}));
    EXPECT_EQ(t.nodes[1].class_name, "hot");
    EXPECT_EQ(t.nodes[3].name, "a2");
    EXPECT_EQ(t.nodes[3].class_name, "cold");
    EXPECT_TRUE(t.nodes[3].leaf);
    // A sums a1 and a2, 10 + 5.5 = 15.5, and Root adds B, 15.5 + 4 = 19.5; the empty section C
    // adds nothing.
    EXPECT_DOUBLE_EQ(t.nodes[1].value, 15.5); // a section sums its leaves
    EXPECT_DOUBLE_EQ(t.nodes[0].value, 19.5);
    EXPECT_FALSE(t.nodes[5].leaf); // an empty section
    ASSERT_TRUE(t.class_defs.count("hot"));
    // #f00 is stored and returned as upper-case six-digit hex.
    EXPECT_EQ(t.class_defs.at("hot").fill->hex(), "#FF0000");

    // Several outermost items; "treemap" spelled without the suffix.
    auto many = parse("treemap\n\"x\": 1\n\"y\"\n  \"z\": 2");
    ASSERT_TRUE(many) << describe(many.error);
    EXPECT_EQ(as_map(many).roots, (std::vector<int>{0, 1}));
}

TEST(TreemapParser, RejectsWhatTheGrammarDoesNot) {
    // Columns point at the offending character; for example, column 6 in "A": -3 is the minus
    // sign.
    const test::ErrorCase cases[] = {
        {"treemap-beta \"A\": 1", 1, 14},             // items start on the next line
        {"treemap-beta\nA: 1", 2, 1},                 // name not quoted
        {"treemap-beta\n\"A: 1", 2, 1},               // quote never closed
        {"treemap-beta\n\"A\": many", 2, 6},          // value not a number
        {"treemap-beta\n\"A\": -3", 2, 6},            // negative
        {"treemap-beta\n\"A\" 3", 2, 5},              // no colon
        {"treemap-beta\n\"A\": 3 extra", 2, 8},       // trailing text
        {"treemap-beta\n\"A\":::", 2, 7},             // class name missing
        {"treemap-beta\n\"A\": 1\n  \"B\": 2", 3, 3}, // a leaf cannot hold items
        {"treemap-beta\nclassDef", 2, 9},             // class name missing
    };
    test::expect_parse_errors(cases);
}

TEST(TreemapParser, FormatsValuesLikeItsConfigurationAsks) {
    struct Case {
        const char* spec;
        double value;
        const char* text;
    };
    // ',' groups thousands, '$' adds a prefix, '.2f' fixes two decimals and '%' multiplies by 100;
    // ',' alone keeps 12.5's fraction, and 'd' prints 1500 with no grouping.
    const Case cases[] = {
        {",", 1234567, "1,234,567"}, {"$0,0", 3500, "$3,500"}, {"$,.2f", 1234.5, "$1,234.50"},
        {".1%", 0.256, "25.6%"},     {"d", 1500, "1500"},      {",", 12.5, "12.5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spec);
        EXPECT_EQ(treemap::parse_value_format(c.spec).format(c.value), c.text);
    }
    // valueFormat from the front-matter config reaches layout: section S sums 1200 + 300 = 1500,
    // and its value text reads $1,500.
    auto r = parse("---\nconfig:\n  treemap:\n    valueFormat: '$0,0'\n---\ntreemap-beta\n"
                   "\"S\"\n  \"a\": 1200\n  \"b\": 300");
    ASSERT_TRUE(r);
    auto l = lay_out(as_map(r));
    EXPECT_EQ(l->boxes.front().value, "$1,500");
}

TEST(TreemapLayout, AreasFollowTheValues) {
    // Values 60, 30 and 10 give area ratios of 2 and 3; Zero gets no box; Group's two equal leaves
    // sit inside a section box.
    auto r = parse("treemap-beta\n\"Root\"\n  \"Big\": 60\n  \"Mid\": 30\n  \"Small\": 10\n"
                   "  \"Zero\": 0\n  \"Group\"\n    \"g1\": 20\n    \"g2\": 20\n");
    ASSERT_TRUE(r);
    const auto& t = as_map(r);
    auto l = lay_out(t);
    EXPECT_EQ(check(t, *l), "");
    std::map<std::string, double> area;
    for (const auto& b : l->boxes)
        area[t.nodes[b.node].name] = b.w * b.h;
    EXPECT_FALSE(area.count("Zero")); // nothing to draw
    // Gaps take a little of each box, so areas are proportional only roughly.
    EXPECT_NEAR(area["Big"] / area["Mid"], 2.0, 0.25);
    // Mid against Small gets the widest tolerance, 0.6 around 3.
    EXPECT_NEAR(area["Mid"] / area["Small"], 3.0, 0.6);
    EXPECT_NEAR(area["g1"] / area["g2"], 1.0, 0.05);
    // A section's box has room beyond the sum of its leaves' areas.
    EXPECT_GT(area["Group"], area["g1"] + area["g2"]);
    // Squarified boxes stay reasonably square.
    for (const auto& b : l->boxes)
        if (b.leaf) {
            // Every leaf's aspect ratio stays below 4 in either direction.
            EXPECT_LT(std::max(b.w / b.h, b.h / b.w), 4.0) << t.nodes[b.node].name;
        }
}

TEST(TreemapLayout, ColoursFollowGroupsAndTextReadsOnEveryFill) {
    // A and B are sibling sections with one equal leaf each; C carries class dark, whose fill is
    // black.
    auto r = parse("treemap-beta\n\"Root\"\n  \"A\"\n    \"a\": 5\n  \"B\"\n    \"b\": 5\n"
                   "  \"C\": 3 :::dark\nclassDef dark fill:#000000");
    ASSERT_TRUE(r);
    const auto& t = as_map(r);
    auto l = lay_out(t);
    std::map<std::string, const treemap::PlacedNode*> by;
    for (const auto& b : l->boxes)
        by[t.nodes[b.node].name] = &b;
    // The root has group -1, a leaf shares its section's group, and sibling sections get different
    // groups.
    EXPECT_EQ(by["Root"]->group, -1);
    EXPECT_EQ(by["a"]->group, by["A"]->group);
    EXPECT_NE(by["A"]->group, by["B"]->group);
    for (const Theme& theme : {Theme::modern()}) {
        auto c = treemap::box_colors(*by["C"], theme);
        EXPECT_EQ(c.fill, "#000000");
        EXPECT_EQ(c.text, theme.background); // light text on the black class fill
        // Leaves in different groups get different fills.
        EXPECT_NE(treemap::box_colors(*by["a"], theme).fill,
                  treemap::box_colors(*by["b"], theme).fill);
    }
}

TEST(TreemapLayout, TinyBoxesDropOrShortenTheirText) {
    // One leaf takes 1000 of the total 1040, so the other 40 get tiny boxes whose long names must
    // be shortened or dropped to pass check's label test.
    std::string src = "treemap-beta\n\"Root\"\n  \"A very long name for a large leaf\": 1000\n";
    for (int i = 0; i < 40; ++i)
        src += "  \"Extremely long leaf name number " + std::to_string(i) + "\": 1\n";
    auto r = parse(src);
    ASSERT_TRUE(r);
    const auto& t = as_map(r);
    EXPECT_EQ(check(t, *lay_out(t)), "");
}

TEST(TreemapSvg, DrawsAndEscapes) {
    auto r = parse("treemap-beta\ntitle <T&>\n\"<S>\"\n  \"a & b\": 1\n  \"'q'\": 2");
    ASSERT_TRUE(r);
    std::string svg = lay_out(as_map(r))->svg(Theme::modern());
    EXPECT_EQ(test::check_svg(svg), "");
    for (const char* s : {"&lt;T&amp;&gt;", "&lt;S&gt;", "a &amp; b", "&apos;q&apos;"})
        EXPECT_NE(svg.find(s), std::string::npos) << s;
    // Edge cases with no items, one empty section, or a single zero-valued leaf must still render
    // SVG that test::check_svg accepts.
    for (const char* src : {"treemap-beta", "treemap-beta\n\"only\"", "treemap-beta\n\"z\": 0"}) {
        SCOPED_TRACE(src);
        EXPECT_EQ(test::check_svg(test::lay_out(test::must_parse(src))->svg(Theme::modern())), "");
    }
}

TEST(TreemapCorpus, PublicExamplesDrawSoundly) {
    std::vector<std::string> sources;
    test::add_corpus_sources(sources, "treemap-");
    // Runs check on the layout of every corpus source selected by the treemap- prefix.
    test::expect_sound_layouts<treemap::Treemap, treemap::TreemapLayout>(sources, &check);
}

TEST(TreemapParser, RefusesBeyondItsLimits) {
    std::string deep = "treemap-beta\n";
    for (int d = 0; d <= 32; ++d)
        deep += std::string(d, ' ') + "\"s\"\n";
    auto r = parse(deep);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error.line, 34); // the 33rd level
    EXPECT_NE(r.error.message.find("at most 32 deep"), std::string::npos);

    std::string many = "treemap-beta\n";
    for (int i = 0; i <= 5000; ++i)
        many += "\"a\": 1\n";
    auto m = parse(many);
    ASSERT_FALSE(m);
    EXPECT_EQ(m.error.line, 5002);
}
