// Wardley maps: the statements, coordinates turned into points, and the SVG.
#include "checks.h"
#include "fixtures.h"
#include "wardley/model.h"

#include <gtest/gtest.h>

using namespace mermaid;
using wardley::Strategy;

namespace {

const wardley::WardleyMap& as_map(const ParseResult& r) {
    return dynamic_cast<const wardley::WardleyMap&>(*r.diagram);
}

} // namespace

TEST(WardleyParser, ReadsEveryKindOfStatement) {
    auto r = test::must_parse(R"(wardley-beta
title Tea Shop
size [800, 700]
evolution Genesis / Concept -> Custom@0.4 -> Product -> Commodity

anchor Business [0.95, 0.63]
component "Cup of Tea" [0.79, 0.61] label [19, -4]
component Kettle [0.43, 0.35] (inertia) (build)  # a comment
component Power [0.1, 0.7]
pipeline Kettle {
  component Electric Kettle [0.53] label [-60, 35]
}
Business -> Cup of Tea
Cup of Tea +> Kettle; heats
Kettle +<> Power
Kettle +'uses'> Power
Power -.- (0.9, 0.2)
evolve Kettle 0.62
note "Standardising power" [0.30, 0.49]
annotations [1, 0]
annotation 1,[0.57, 0.16] "Research"
annotation 2,[[0.5, 0.5],[0.6, 0.6]] "Twice"
accelerator "Cloud" [0.2, 0.8]
deaccelerator License Play [0.13, 0.78]
)");
    const auto& m = as_map(r);
    EXPECT_EQ(m.title, "Tea Shop");
    EXPECT_EQ(m.width, 800);
    EXPECT_EQ(m.height, 700);
    ASSERT_EQ(m.stages.size(), 4u);
    EXPECT_EQ(m.stages[0].label, "Genesis / Concept");
    EXPECT_DOUBLE_EQ(m.stages[0].end, 0.25);
    EXPECT_DOUBLE_EQ(m.stages[1].end, 0.4);
    ASSERT_EQ(m.components.size(), 5u);
    EXPECT_TRUE(m.components[0].anchor);
    EXPECT_EQ(m.components[1].name, "Cup of Tea");
    EXPECT_EQ(m.components[1].label_offset->x, 19);
    const auto& kettle = m.components[2];
    EXPECT_TRUE(kettle.inertia);
    EXPECT_EQ(kettle.strategy, Strategy::build);
    EXPECT_TRUE(kettle.pipeline_parent);
    EXPECT_EQ(kettle.evolve_to, 0.62);
    // A pipeline's component shares its parent's visibility.
    EXPECT_DOUBLE_EQ(m.components[4].visibility, 0.43);
    EXPECT_DOUBLE_EQ(m.components[4].evolution, 0.53);
    ASSERT_EQ(m.links.size(), 4u);
    EXPECT_FALSE(m.links[0].flow);
    EXPECT_TRUE(m.links[1].flow);
    EXPECT_EQ(m.links[1].label, "heats");
    EXPECT_TRUE(m.links[2].arrow_from && m.links[2].arrow_to);
    EXPECT_EQ(m.links[3].label, "uses");
    ASSERT_TRUE(m.components[3].trend);
    EXPECT_EQ(m.components[3].trend->x, 0.9);
    ASSERT_EQ(m.annotations.size(), 2u);
    EXPECT_EQ(m.annotations[1].places.size(), 2u);
    EXPECT_EQ(m.deaccelerators[0].text, "License Play");
    EXPECT_EQ(m.notes[0].text, "Standardising power");
}

TEST(WardleyParser, RejectsWhatTheGrammarDoesNot) {
    const test::ErrorCase cases[] = {
        {"wardley-beta x", 1, 14},
        {"wardley-beta\ncomponent A", 2, 12},
        {"wardley-beta\ncomponent A [1.5, 0.2]", 2, 14},
        {"wardley-beta\ncomponent A [0.5]", 2, 13},
        {"wardley-beta\ncomponent A [0.5, 0.2] (shiny)", 2, 25},
        {"wardley-beta\ncomponent A [0.5, 0.2] extra", 2, 24},
        {"wardley-beta\ncomponent A [0.5, 0.2]\ncomponent A [0.1, 0.1]", 3, 11},
        {"wardley-beta\ncomponent A [0.5, 0.2]\nA -> B", 3, 6},
        {"wardley-beta\ncomponent A [0.5, 0.2]\nevolve B 0.5", 3, 8},
        {"wardley-beta\ncomponent A [0.5, 0.2]\nevolve A far", 3, 10},
        {"wardley-beta\nsize [100, 100]", 2, 7},
        {"wardley-beta\nnote text [0.1, 0.1]", 2, 6},
        {"wardley-beta\npipeline Z {", 2, 10},
        {"wardley-beta\ncomponent A [0.5, 0.2]\npipeline A {\n  component B [0.3]", 4, 20},
        {"wardley-beta\ncomponent A [0.5, 0.2]\npipeline A {\nnote \"x\" [0.1, 0.1]\n}", 4, 1},
        {"wardley-beta\n}", 2, 1},
        {"wardley-beta\nevolution Only", 2, 11},
        {"wardley-beta\nevolution A@0.6 -> B@0.3", 2, 11},
        {"wardley-beta\nannotation x,[0.1, 0.1] \"t\"", 2, 12},
        {"wardley-beta\nannotation 1,[0.1, 0.1] t", 2, 25},
        {"wardley-beta\nsomething else", 2, 1},
    };
    test::expect_parse_errors(cases);
}

TEST(WardleyLayout, CoordinatesMapIntoThePlotArea) {
    auto r = test::must_parse("wardley-beta\nsize [1000, 500]\ncomponent A [0, 0]\n");
    auto laid = test::lay_out(r);
    const auto& l = dynamic_cast<const wardley::WardleyLayout&>(*laid);
    EXPECT_EQ(l.width(), 1000);
    EXPECT_EQ(l.height(), 500);
    svg::Point origin = l.at(0, 0), corner = l.at(1, 1);
    EXPECT_EQ(origin.x, l.left);
    EXPECT_EQ(origin.y, l.bottom);
    EXPECT_EQ(corner.x, l.right);
    EXPECT_EQ(corner.y, l.top);
    EXPECT_GT(l.left, 0);
    EXPECT_LT(l.right, l.width());
    EXPECT_LT(l.bottom, l.height());
}

TEST(WardleySvg, EscapesTextsAndDrawsTheCorpus) {
    auto r = test::must_parse("wardley-beta\ntitle <t>\ncomponent a&b [0.5, 0.5]\n"
                              "note \"x<y\" [0.2, 0.2]\nannotation 1,[0.3, 0.3] \"it's\"\n");
    std::string svg = render_svg(*test::lay_out(r), Theme::modern());
    EXPECT_EQ(test::check_svg(svg), "");
    for (const char* s : {">&lt;t&gt;<", ">a&amp;b<", ">x&lt;y<", ">1. it&apos;s<"})
        EXPECT_NE(svg.find(s), std::string::npos) << s;
    std::vector<std::string> corpus;
    test::add_corpus_sources(corpus, "wardley-");
    ASSERT_FALSE(corpus.empty());
    for (const std::string& s : corpus) {
        SCOPED_TRACE(s);
        EXPECT_EQ(test::check_svg(render_svg(*test::lay_out(test::must_parse(s)), Theme::modern())),
                  "");
    }
}
