// Mind maps: the indentation tree and node shapes, the balanced layout and the SVG.
#include "checks.h"
#include "common/source.h"
#include "fixtures.h"
#include "mindmap/model.h"

#include <gtest/gtest.h>

using namespace mermaid;
using namespace mermaid::mindmap;

namespace {

// Mind map tests share one source, kTrip, for the tree and layout checks. as_map casts the parsed
// diagram to Mindmap. lay_out calls the map's own layout with the default config and modern theme,
// then moves ownership into a MindmapLayout pointer with static_cast, which relies on
// Mindmap::layout producing that type. Nodes are indexed in source order with the root at 0, and
// the layout's nodes share those indices, so the tests pair p[i] with nodes[i].
const Mindmap& as_map(const ParseResult& r) {
    return dynamic_cast<const Mindmap&>(*r.diagram);
}

std::unique_ptr<MindmapLayout> lay_out(const Mindmap& m) {
    auto l = m.layout(LayoutConfig{}, Theme::modern());
    // release gives up the original pointer's ownership before the new unique_ptr takes it, so
    // there is exactly one owner.
    return std::unique_ptr<MindmapLayout>(static_cast<MindmapLayout*>(l.release()));
}

// The node indices are 0 root, 1 Destination, 2 beach, 3 mountain, 4 Budget, 5 Flights, 6 Packing,
// 7 docs, 8 cloud, 9 reminder and 10 Activities. The ::icon and ::: lines decorate Budget and add
// no nodes, which gives 11.
const char* kTrip = R"(mindmap
  root((Summer<br/>Trip))
    Destination
      beach[Beach town]
      mountain(Mountain village)
    Budget
      ::icon(fa fa-wallet)
      :::money big
      Flights
    Packing
        docs))Documents((
      cloud)Maybe(
      reminder{{"Sunscreen!"}}
    Activities)";

} // namespace

TEST(MindmapParser, BuildsTheTreeFromIndentation) {
    auto r = parse(kTrip);
    ASSERT_TRUE(r) << describe(r.error);
    const auto& n = as_map(r).nodes;
    ASSERT_EQ(n.size(), 11u);
    // <br/> in a label becomes a newline.
    EXPECT_EQ(n[0].text, "Summer\nTrip");
    EXPECT_EQ(n[0].shape, Shape::circle);
    EXPECT_EQ(n[0].children, (std::vector<size_t>{1, 4, 6, 10}));
    EXPECT_EQ(n[2].id, "beach");
    EXPECT_EQ(n[2].text, "Beach town");
    EXPECT_EQ(n[2].shape, Shape::square);
    EXPECT_EQ(n[3].shape, Shape::rounded);
    EXPECT_EQ(n[4].icon, "fa fa-wallet");
    EXPECT_EQ(n[4].classes, (std::vector<std::string>{"money", "big"}));
    EXPECT_EQ(n[5].parent, 4u);
    // A bare word gets the plain shape.
    EXPECT_EQ(n[5].shape, Shape::plain);
    // Deeper indentation than a sibling below it still hangs from the nearest shallower
    // node above.
    EXPECT_EQ(n[7].shape, Shape::bang);
    EXPECT_EQ(n[7].parent, 6u);
    EXPECT_EQ(n[8].shape, Shape::cloud);
    EXPECT_EQ(n[8].parent, 6u);
    EXPECT_EQ(n[9].shape, Shape::hexagon);
    // The quotes around the hexagon's text are stripped.
    EXPECT_EQ(n[9].text, "Sunscreen!");
    EXPECT_EQ(n[10].parent, 0u);
}

TEST(MindmapParser, RejectsASecondRootAndOpenShapes) {
    const test::ErrorCase cases[] = {
        {"mindmap\n  root\n  second root", 3, 3},
        {"mindmap\n\n", 1, 1, "no root node"},
        {"mindmap\n  root\n    a[unclosed", 3, 15},
        {"mindmap\n  root\n    a((circle)", 3, 15},
        {"mindmap\n  ::icon(fa fa-book)\n  root", 2, 3},
        {"mindmap", 1, 1},
        {"mindmap LR\n  root", 1, 9},
    };
    test::expect_parse_errors(cases);
}

// A child counts as right when its centre x exceeds the root's and as left otherwise, and both
// sides need at least one of the root's four children. Each pair of boxes must be separated along
// x or along y by at least half their summed sizes, so no two boxes overlap.
TEST(MindmapLayout, BalancesTheRootsChildrenWithoutOverlaps) {
    auto r = parse(kTrip);
    ASSERT_TRUE(r);
    auto l = lay_out(as_map(r));
    const auto& p = l->nodes;
    int right = 0, left = 0;
    for (size_t c : as_map(r).nodes[0].children)
        (p[c].cx > p[0].cx ? right : left)++;
    EXPECT_GT(right, 0);
    EXPECT_GT(left, 0);
    for (size_t i = 0; i < p.size(); ++i) {
        EXPECT_GE(p[i].cx - p[i].w / 2, 0);
        EXPECT_GE(p[i].cy - p[i].h / 2, 0);
        EXPECT_LE(p[i].cx + p[i].w / 2, l->width());
        EXPECT_LE(p[i].cy + p[i].h / 2, l->height());
        for (size_t j = i + 1; j < p.size(); ++j) {
            bool apart = std::abs(p[i].cx - p[j].cx) >= (p[i].w + p[j].w) / 2 ||
                         std::abs(p[i].cy - p[j].cy) >= (p[i].h + p[j].h) / 2;
            EXPECT_TRUE(apart) << i << " and " << j << " overlap";
        }
    }
    // Children sit further out than their parent, on its side, in the parent's colour.
    const auto& nodes = as_map(r).nodes;
    for (size_t i = 1; i < nodes.size(); ++i) {
        size_t parent = nodes[i].parent;
        // Only nodes below the root's children are compared with their parent; the root's own
        // children were checked for balance above.
        if (parent == 0) continue;
        EXPECT_EQ(p[i].side, p[parent].side);
        // side works as a sign, so the product is positive only when the child lies beyond its
        // parent in that side's direction. For example, side -1 requires a smaller cx than the
        // parent's.
        EXPECT_GT((p[i].cx - p[parent].cx) * p[i].side, 0);
        EXPECT_EQ(p[i].branch, p[parent].branch);
    }
    // There is one link per non-root node, so the 11 nodes need 10 links.
    EXPECT_EQ(l->links.size(), nodes.size() - 1);
}

// The parser turns #lt; and #gt; into < and >. The SVG must then escape them again, together with
// &, the double quote and the apostrophe.
TEST(MindmapSvg, EscapesTextAndDrawsEveryShape) {
    auto r = parse("mindmap\n root((#lt;b#gt;&\"x\"))\n  a[</svg>]\n  b(it's)\n  c))bang((\n"
                   "  d)cloud(\n  e{{hex}}\n  f");
    ASSERT_TRUE(r) << describe(r.error);
    std::string svg = lay_out(as_map(r))->svg(Theme::modern());
    EXPECT_EQ(test::check_svg(svg), "");
    for (const char* s : {">&lt;b&gt;&amp;&quot;x&quot;<", ">&lt;/svg&gt;<", ">it&apos;s<"})
        EXPECT_NE(svg.find(s), std::string::npos) << s;
}

// Bang and cloud outlines extend past their text boxes, so this test checks every coordinate in
// the SVG paths instead of the node boxes.
TEST(MindmapLayout, ThePictureHoldsEveryOutlineWithItsSpikes) {
    auto r = parse("mindmap\n  root))A very wide exploding root((\n    a)A wide cloud child(\n"
                   "    b))Another wide bang on the far side((");
    ASSERT_TRUE(r) << describe(r.error);
    auto l = lay_out(as_map(r));
    std::string svg = render_svg(*l, Theme::modern());
    // Every point of every path lies inside the picture.
    for (size_t d = svg.find(" d=\""); d != std::string::npos; d = svg.find(" d=\"", d + 1)) {
        // Each comma marks a point. x is the run of digits, minus signs and dots just before the
        // comma, and y is read by stod from just after it, stopping at the first non-numeric
        // character. If everything before the comma is numeric, find_last_not_of returns npos and
        // adding 1 wraps to 0.
        std::string path = svg.substr(d + 4, svg.find('"', d + 4) - d - 4);
        for (size_t i = 0; i < path.size();) {
            size_t comma = path.find(',', i);
            if (comma == std::string::npos) break;
            size_t xs = path.find_last_not_of("-0123456789.", comma - 1) + 1;
            double x = std::stod(path.substr(xs, comma - xs)),
                   y = std::stod(path.substr(comma + 1));
            EXPECT_GE(x, 0) << path;
            EXPECT_LE(x, l->width()) << path;
            EXPECT_GE(y, 0) << path;
            EXPECT_LE(y, l->height()) << path;
            i = comma + 1;
        }
    }
}
