// Venn diagrams: the grammar, circle sizes and overlaps, where labels go, and the SVG.
#include "checks.h"
#include "fixtures.h"
#include "venn/model.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace mermaid;

namespace {

const venn::Venn& as_venn(const ParseResult& r) {
    return dynamic_cast<const venn::Venn&>(*r.diagram);
}

const venn::VennLayout& as_laid(const Layout& l) {
    return dynamic_cast<const venn::VennLayout&>(l);
}

double distance(const venn::Circle& a, const venn::Circle& b) {
    return std::hypot(a.cx - b.cx, a.cy - b.cy);
}

bool inside(const venn::Circle& c, double x, double y) {
    return std::hypot(x - c.cx, y - c.cy) < c.r;
}

} // namespace

TEST(VennParser, ReadsSetsUnionsTextsAndStyles) {
    auto r = test::must_parse(R"(venn-beta
  title "Teams"
  set FE["Frontend"]:18
    text fe1["React"]
  set "Back End":22
  set Ops
  union FE,"Back End"["Full-stack"]:8
    text fs1["TypeScript"]
  union Ops,FE
  style FE fill:skyblue
  style FE,"Back End" color:#333
  style fe1 color:red
)");
    const auto& v = as_venn(r);
    EXPECT_EQ(v.title, "Teams");
    ASSERT_EQ(v.sets.size(), 3u);
    EXPECT_EQ(v.sets[0].label, "Frontend");
    EXPECT_EQ(v.sets[0].size, 18);
    EXPECT_EQ(v.sets[1].label, "Back End"); // the name is the label when there is none
    EXPECT_FALSE(v.sets[2].size);
    ASSERT_EQ(v.unions.size(), 2u);
    EXPECT_EQ(v.unions[0].sets, (std::vector<size_t>{0, 1}));
    EXPECT_EQ(v.unions[0].label, "Full-stack");
    EXPECT_EQ(v.unions[0].size, 8);
    EXPECT_EQ(v.unions[1].sets, (std::vector<size_t>{0, 2})); // kept in set order
    EXPECT_EQ(v.sets[0].texts, std::vector<size_t>{0});
    EXPECT_EQ(v.unions[0].texts, std::vector<size_t>{1});
    EXPECT_EQ(v.texts[1].label, "TypeScript");
    ASSERT_TRUE(v.sets[0].style.fill);
    EXPECT_EQ(v.sets[0].style.fill->hex(), "#87CEEB");
    EXPECT_TRUE(v.unions[0].style.color); // "style A,B" styles their union
    EXPECT_FALSE(v.sets[0].style.color);
    EXPECT_TRUE(v.texts[0].style.color);
}

TEST(VennParser, RejectsWhatTheGrammarDoesNot) {
    const test::ErrorCase cases[] = {
        {"venn-beta set A", 1, 11},
        {"venn-beta\n  title x", 2, 10}, // no set at all
        {"venn-beta\n  circle A", 2, 3},
        {"venn-beta\n  set", 2, 6},
        {"venn-beta\n  set A\n  set A", 3, 7},
        {"venn-beta\n  set A,B", 2, 8},
        {"venn-beta\n  set A[Alpha]", 2, 9},
        {"venn-beta\n  set A[\"Alpha\"", 2, 16},
        {"venn-beta\n  set A:0", 2, 9},
        {"venn-beta\n  set A:big", 2, 9},
        {"venn-beta\n  set A extra", 2, 9},
        {"venn-beta\n  set A\n  union A", 3, 10},
        {"venn-beta\n  set A\n  union A,B", 3, 11},
        {"venn-beta\n  set A\n  set B\n  union A,A", 4, 11},
        {"venn-beta\n  set A\n  set B\n  union A,B\n  union B,A", 5, 3},
        {"venn-beta\n  text t[\"x\"]", 2, 3},
        {"venn-beta\n  set A\n  style Z fill:red", 3, 9},
        {"venn-beta\n  set A\n  style A", 3, 10},
        {"venn-beta\n set a\n set b\n set c\n set d\n set e\n set f\n set g\n set h\n set i", 10,
         2},
    };
    test::expect_parse_errors(cases);
}

TEST(VennLayout, OverlapsFollowTheUnionsAndLabelsSitInTheirRegions) {
    auto r =
        test::must_parse("venn-beta\n set A:20\n set B:20\n set C:5\n set D\n union A,B[\"ab\"]:4\n"
                         " union A,C[\"ac\"]\n");
    auto laid = test::lay_out(r);
    const auto& l = as_laid(*laid);
    ASSERT_EQ(l.circles.size(), 4u);
    const auto &a = l.circles[0], &b = l.circles[1], &c = l.circles[2], &d = l.circles[3];
    EXPECT_NEAR(a.r, b.r, 0.01);
    EXPECT_NEAR(c.r / a.r, 0.5, 0.01); // areas follow the sizes
    // A and B share a fifth of A's area, A and C overlap, D shares nothing with anyone.
    double d_ab = distance(a, b);
    EXPECT_GT(d_ab, 0.5 * (a.r + b.r));
    EXPECT_LT(d_ab, a.r + b.r);
    EXPECT_LT(distance(a, c), a.r + c.r);
    for (const auto* other : {&a, &b, &c})
        EXPECT_GE(distance(d, *other), d.r + other->r);
    for (const auto& t : l.texts) {
        SCOPED_TRACE(t.lines.empty() ? "" : t.lines[0]);
        for (size_t k = 0; k < l.circles.size(); ++k) {
            bool member = std::find(t.inside.begin(), t.inside.end(), k) != t.inside.end();
            EXPECT_EQ(inside(l.circles[k], t.x, t.y), member) << k;
        }
        EXPECT_GE(t.y, 0);
        EXPECT_LE(t.y, l.height());
    }
}

TEST(VennSvg, StylesReachThePictureAndTextsAreEscaped) {
    auto r = test::must_parse("venn-beta\n title <t>\n set A[\"a&b\"]\n set B\n union A,B\n"
                              " style A fill:#ff0000,fill-opacity:0.5\n");
    std::string svg = render_svg(*test::lay_out(r), Theme::modern());
    EXPECT_EQ(test::check_svg(svg), "");
    for (const char* s : {">&lt;t&gt;<", ">a&amp;b<", "fill=\"#FF0000\" fill-opacity=\"0.5\""})
        EXPECT_NE(svg.find(s), std::string::npos) << s;
    std::vector<std::string> corpus;
    test::add_corpus_sources(corpus, "venn-");
    for (const std::string& s : corpus) {
        SCOPED_TRACE(s);
        EXPECT_EQ(test::check_svg(render_svg(*test::lay_out(test::must_parse(s)), Theme::modern())),
                  "");
    }
}
