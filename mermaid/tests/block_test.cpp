// Block diagrams: the grammar, grid placement, links and the SVG.
#include "block/model.h"
#include "checks.h"
#include "fixtures.h"

#include <gtest/gtest.h>

using namespace mermaid;

namespace {

const block::BlockDiagram& as_blocks(const ParseResult& r) {
    return dynamic_cast<const block::BlockDiagram&>(*r.diagram);
}

const block::Block& named(const block::BlockDiagram& d, const std::string& id) {
    return d.blocks.at(d.index.at(id));
}

} // namespace

TEST(BlockParser, BlocksShapesSpansGroupsAndLinks) {
    auto r = test::must_parse(R"(block-beta
  columns 3
  a["Alpha"]:2 b((Circle)) c[("DB")]
  space:2 arrow<["go"]>(x, down)
  block:g:3
    columns auto
    d{Diamond} e>"Flag"] f[/"Lean"/] h[/"Trap"\]
  end
  a --> b
  b -- "says" --> c
  c -.-> d
  d ==>|loud| e
  e <--> f
  f --- h
  g --> zz
  style a fill:#ffe0b2,stroke:#fb8c00
  classDef hot fill:#f00
  class b,c hot)");
    const auto& d = as_blocks(r);
    using flowchart::Shape;
    EXPECT_EQ(d.blocks[0].columns, 3);
    EXPECT_EQ(named(d, "a").label, "Alpha");
    EXPECT_EQ(named(d, "a").span, 2);
    EXPECT_EQ(named(d, "b").shape, Shape::circle);
    EXPECT_EQ(named(d, "c").shape, Shape::cylinder);
    EXPECT_EQ(named(d, "d").shape, Shape::rhombus);
    EXPECT_EQ(named(d, "e").shape, Shape::asymmetric);
    EXPECT_EQ(named(d, "f").shape, Shape::lean_right);
    EXPECT_EQ(named(d, "h").shape, Shape::trapezoid);
    const auto& arrow = named(d, "arrow");
    EXPECT_EQ(arrow.kind, block::Kind::arrow);
    EXPECT_TRUE(arrow.arrow.left && arrow.arrow.right && arrow.arrow.down && !arrow.arrow.up);
    const auto& g = named(d, "g");
    EXPECT_EQ(g.kind, block::Kind::group);
    EXPECT_EQ(g.span, 3);
    EXPECT_EQ(g.columns, 0);
    EXPECT_EQ(g.children.size(), 4u);
    // The space takes two cells; the block named only in a link joins the diagram.
    EXPECT_EQ(d.blocks[d.blocks[0].children[3]].kind, block::Kind::space);
    EXPECT_EQ(d.blocks[d.blocks[0].children[3]].span, 2);
    EXPECT_EQ(d.blocks[0].children.back(), d.index.at("zz"));
    ASSERT_EQ(d.links.size(), 7u);
    EXPECT_EQ(d.links[1].label, "says");
    EXPECT_EQ(d.links[2].stroke, flowchart::Stroke::dotted);
    EXPECT_EQ(d.links[3].stroke, flowchart::Stroke::thick);
    EXPECT_EQ(d.links[3].label, "loud");
    EXPECT_TRUE(d.links[4].arrow_start && d.links[4].arrow_end);
    EXPECT_FALSE(d.links[5].arrow_end);
    EXPECT_TRUE(d.style_of(named(d, "a")).fill.has_value());
    EXPECT_EQ(d.style_of(named(d, "c")).fill->hex(), "#FF0000");
}

TEST(BlockParser, RefusesWhatTheGrammarDoesNot) {
    const test::ErrorCase cases[] = {
        {"block-beta extra\n  a", 1, 12},
        {"block-beta\n  columns 0", 2, 11},
        {"block-beta\n  columns many", 2, 11},
        {"block-beta\n  a:0", 2, 5},
        {"block-beta\n  a:99", 2, 5},
        {"block-beta\n  a[\"open", 2, 5},
        {"block-beta\n  a[open", 2, 9},
        {"block-beta\n  a<[\"x\"]>(sideways)", 2, 12},
        {"block-beta\n  a<[\"x\"]>", 2, 11},
        {"block-beta\n  block:g\n  a", 2, 3}, // never closed
        {"block-beta\n  end", 2, 3},
        {"block-beta\n  a -->", 2, 5},
        {"block-beta\n  a -- text b", 2, 5},
        {"block-beta\n  a -->|text b", 2, 8},
        {"block-beta\n  a[A] a[B]", 2, 8}, // defined twice
        {"block-beta\n  style nobody fill:#fff", 2, 9},
        {"block-beta\n  a ? b", 2, 5},
        {"block-beta\n  a[x]y", 2, 7},
    };
    test::expect_parse_errors(cases);
}

TEST(BlockLayout, GridsWrapRowsAndShareColumnWidths) {
    auto r = test::must_parse(R"(block
  columns 3
  a["A much wider block than the others"] b c
  d:2 e
  f
  block:g:3
    columns 2
    x y z
  end
  x --> f)");
    auto laid = test::lay_out(r);
    const auto& d = as_blocks(r);
    const auto& l = dynamic_cast<const block::BlockLayout&>(*laid);
    auto at = [&](const char* id) { return l.placed[d.index.at(id)]; };
    // One column width for all: b is as wide as the long a, d spans two cells and a gap.
    EXPECT_DOUBLE_EQ(at("a").w, at("b").w);
    EXPECT_NEAR(at("d").w, 2 * at("a").w + (at("b").x - at("a").x - at("a").w), 1e-6);
    EXPECT_DOUBLE_EQ(at("d").x, at("a").x);
    EXPECT_DOUBLE_EQ(at("e").x, at("c").x);
    EXPECT_GT(at("d").y, at("a").y + at("a").h);
    EXPECT_GT(at("f").y, at("d").y + at("d").h);
    // The group spans the row; its third child wraps to a second row of its grid.
    const auto g = at("g");
    EXPECT_NEAR(g.x + g.w, at("c").x + at("c").w, 1e-6);
    EXPECT_DOUBLE_EQ(at("z").x, at("x").x);
    EXPECT_GT(at("z").y, at("x").y);
    for (const char* id : {"x", "y", "z"}) {
        EXPECT_GE(at(id).x, g.x);
        EXPECT_LE(at(id).y + at(id).h, g.y + g.h);
    }
    // The link ends on the outlines of the blocks it joins.
    ASSERT_EQ(l.links.size(), 1u);
    EXPECT_NEAR(l.links[0].a.y, at("x").y, 1);
    EXPECT_NEAR(l.links[0].b.y, at("f").y + at("f").h, 1);
}

TEST(BlockSvg, CorpusAndEscapes) {
    std::vector<std::string> sources = {"block-beta\n  a[\"<b>&\"] --> |\"q&lt;\"| b"};
    test::add_corpus_sources(sources, "block-");
    for (const std::string& s : sources) {
        SCOPED_TRACE(s);
        auto r = test::must_parse(s);
        auto l = test::lay_out(r);
        const auto& laid = dynamic_cast<const block::BlockLayout&>(*l);
        for (const auto& p : laid.placed) {
            EXPECT_GE(p.x, 0);
            EXPECT_LE(p.x + p.w, laid.w);
            EXPECT_LE(p.y + p.h, laid.h);
        }
        EXPECT_EQ(test::check_svg(render_svg(*l, Theme::modern())), "");
    }
    auto r = test::must_parse(sources[0]);
    std::string svg = render_svg(*test::lay_out(r), Theme::modern());
    EXPECT_NE(svg.find(">&amp;<"), std::string::npos);
    EXPECT_NE(svg.find(">q&lt;<"), std::string::npos);
}
