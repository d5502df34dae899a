// Radar charts: the grammar, where values land on their axes, and the SVG.
#include "checks.h"
#include "common/text.h"
#include "fixtures.h"
#include "radar/model.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace mermaid;

namespace {

const radar::Radar& as_radar(const ParseResult& r) {
    return dynamic_cast<const radar::Radar&>(*r.diagram);
}

std::unique_ptr<radar::RadarLayout> lay_out(const radar::Radar& c) {
    auto l = c.layout(LayoutConfig{}, Theme::modern());
    return std::unique_ptr<radar::RadarLayout>(static_cast<radar::RadarLayout*>(l.release()));
}

double distance(svg::Point a, svg::Point b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

} // namespace

TEST(RadarParser, ReadsAxesCurvesAndOptions) {
    struct Case {
        const char* source;
        std::vector<std::string> axis_labels;
        std::vector<std::vector<double>> values;
        std::vector<std::string> curve_labels;
        const char* title;
    };
    const Case cases[] = {
        {"radar-beta\n axis A, B, C\n curve c1{1,2,3}\n curve c2{3, 2, 1}",
         {"A", "B", "C"},
         {{1, 2, 3}, {3, 2, 1}},
         {"c1", "c2"},
         ""},
        // Labels, several curves on a line, values by axis name in any order.
        {"radar-beta\n title Skills\n axis x[\"Ex\"], y['Why']\n axis z\n"
         " curve a[\"Alice\"]{1, 2, 3}, b{ z: 30, x: 10, y: 20 }",
         {"Ex", "Why", "z"},
         {{1, 2, 3}, {10, 20, 30}},
         {"Alice", "b"},
         "Skills"},
        // Curves may come before the axes they use; options on one line; accessibility.
        {"radar-beta:\n curve c{q: -1.5, p: .5}\n axis p, q\n max 5, min -2, ticks 4\n"
         " graticule polygon\n showLegend false\n accTitle: t\n accDescr { lines\n more }",
         {"p", "q"},
         {{0.5, -1.5}},
         {"c"},
         ""},
        {"---\ntitle: Front\n---\nradar-beta", {}, {}, {}, "Front"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        auto r = parse(c.source);
        ASSERT_TRUE(r) << describe(r.error);
        const radar::Radar& chart = as_radar(r);
        EXPECT_EQ(chart.title, c.title);
        ASSERT_EQ(chart.axes.size(), c.axis_labels.size());
        for (size_t i = 0; i < c.axis_labels.size(); ++i)
            EXPECT_EQ(chart.axes[i].label, c.axis_labels[i]);
        ASSERT_EQ(chart.curves.size(), c.values.size());
        for (size_t i = 0; i < c.values.size(); ++i) {
            EXPECT_EQ(chart.curves[i].values, c.values[i]);
            EXPECT_EQ(chart.curves[i].label, c.curve_labels[i]);
        }
    }
    auto options = parse("radar-beta\n axis a\n max 5, min -2, ticks 4\n graticule polygon\n"
                         " showLegend false");
    ASSERT_TRUE(options);
    const radar::Radar& o = as_radar(options);
    EXPECT_EQ(o.max, 5);
    EXPECT_EQ(o.min, -2);
    EXPECT_EQ(o.ticks, 4);
    EXPECT_EQ(o.graticule, radar::Graticule::polygon);
    EXPECT_FALSE(o.show_legend);
}

TEST(RadarParser, RejectsWhatTheGrammarDoesNot) {
    const test::ErrorCase cases[] = {
        {"radar-beta\n axis", 2, 6},                          // no axis name
        {"radar-beta\n axis a b", 2, 9},                      // no comma
        {"radar-beta\n axis a[Label]", 2, 9},                 // label not quoted
        {"radar-beta\n axis a[\"Label\"", 2, 16},             // no closing bracket
        {"radar-beta\n axis a, a", 2, 10},                    // defined twice
        {"radar-beta\n axis a\n curve c", 3, 9},              // no values
        {"radar-beta\n axis a\n curve c{}", 3, 10},           // empty values
        {"radar-beta\n axis a\n curve c{1 2}", 3, 12},        // no comma between values
        {"radar-beta\n axis a\n curve c{one}", 3, 13},        // a name needs ":" and a value
        {"radar-beta\n axis a, b\n curve c{a: 1, 2}", 3, 16}, // mixed forms
        {"radar-beta\n axis a, b\n curve c{1, b: 2}", 3, 13}, // mixed the other way
        {"radar-beta\n axis a, b\n curve c{1, 2, 3}", 3, 8},  // too many values
        {"radar-beta\n axis a, b\n curve c{a: 1}", 3, 8},     // missing axis b
        {"radar-beta\n axis a\n curve c{a: 1, a: 2}", 3, 16}, // axis given twice
        {"radar-beta\n axis a\n curve c{1}\n ticks 0", 4, 8}, // no rings
        {"radar-beta\n ticks 2.5", 2, 8},                     // not whole
        {"radar-beta\n max 1\n min 3", 3, 2},                 // empty range
        {"radar-beta\n graticule square", 2, 12},             // unknown graticule
        {"radar-beta\n showLegend yes", 2, 13},               // not a boolean
        {"radar-beta\n legend true", 2, 2},                   // unknown statement
        {"radar-beta\n max 5 min 0", 2, 8},                   // options need commas
    };
    test::expect_parse_errors(cases);
    // An unknown axis name is pointed at and named.
    auto r = parse("radar-beta\n axis a, b\n curve c{a: 1, q: 2}");
    ASSERT_FALSE(r);
    EXPECT_EQ(describe(r.error), "3:16: there is no axis \"q\"");
}

TEST(RadarLayout, ValuesLandOnTheirAxesBetweenMinAndMax) {
    auto r = parse("radar-beta\n axis n[\"North\"], e[\"East\"], s[\"South\"], w[\"West\"]\n"
                   " curve c{10, 5, 0, 20}\n min 0\n max 10\n ticks 5");
    ASSERT_TRUE(r);
    auto l = lay_out(as_radar(r));
    ASSERT_EQ(l->curves.size(), 1u);
    const auto& pts = l->curves[0].points;
    ASSERT_EQ(pts.size(), 4u);
    svg::Point c{l->cx, l->cy};
    // North is up and at the outer ring; East is half way; South sits at the centre;
    // West's 20 is beyond max and held at the outer ring.
    EXPECT_NEAR(pts[0].x, c.x, 1e-9);
    EXPECT_NEAR(pts[0].y, c.y - l->radius, 1e-9);
    EXPECT_NEAR(pts[1].x, c.x + l->radius / 2, 1e-9);
    EXPECT_NEAR(distance(pts[2], c), 0, 1e-9);
    EXPECT_NEAR(pts[3].x, c.x - l->radius, 1e-9);
    ASSERT_EQ(l->rings.size(), 5u);
    EXPECT_DOUBLE_EQ(l->rings.back(), l->radius);
    EXPECT_EQ(l->tick_labels.back().text, "10");

    // Every axis label lies inside the picture, and a left-hand label ends left of the ring.
    const Theme theme = Theme::modern();
    for (const auto& a : l->axes) {
        double tw = text::width(a.text, theme.font_size);
        double left = a.anchor == svg::Anchor::start ? a.label.x
                      : a.anchor == svg::Anchor::end ? a.label.x - tw
                                                     : a.label.x - tw / 2;
        EXPECT_GE(left, 0) << a.text;
        EXPECT_LE(left + tw, l->width()) << a.text;
        EXPECT_GE(a.label.y - theme.font_size, 0) << a.text;
        EXPECT_LE(a.label.y, l->height()) << a.text;
    }
    EXPECT_EQ(l->axes[3].anchor, svg::Anchor::end);
    EXPECT_LT(l->axes[3].label.x, l->cx - l->radius);
    // Without max the largest value sets the outer ring.
    auto auto_max = parse("radar-beta\n axis a, b, c\n curve x{2, 4, 8}");
    EXPECT_DOUBLE_EQ(as_radar(auto_max).top(), 8);
}

TEST(RadarLayout, LegendSitsRightOfTheChartUnlessTurnedOff) {
    const char* src = "radar-beta\n axis a[\"A very long axis label\"], b, c\n"
                      " curve one[\"First\"]{1,2,3}, two{3,2,1}\n";
    auto r = parse(src);
    auto l = lay_out(as_radar(r));
    ASSERT_EQ(l->legend.size(), 2u);
    EXPECT_EQ(l->legend[1].text, "two");
    EXPECT_EQ(l->legend[0].color, l->curves[0].color);
    EXPECT_NE(l->curves[0].color, l->curves[1].color);
    EXPECT_GT(l->legend_x, l->cx + l->radius);
    EXPECT_LE(l->legend_x + 22 + text::width("First", 14), l->width());

    auto off = parse(std::string(src) + " showLegend false");
    EXPECT_TRUE(lay_out(as_radar(off))->legend.empty());
}

TEST(RadarSvg, DrawsBothGraticulesAndEscapesText) {
    for (const char* g : {"circle", "polygon"}) {
        std::string src = std::string("radar-beta\n title <R&D>\n axis a[\"</text>\"], b, c\n"
                                      " curve k[\"'x'\"]{1, 2, 3}\n graticule ") +
                          g;
        auto r = parse(src);
        ASSERT_TRUE(r) << describe(r.error);
        std::string svg = lay_out(as_radar(r))->svg(Theme::modern());
        EXPECT_EQ(test::check_svg(svg), "");
        EXPECT_NE(svg.find("&lt;R&amp;D&gt;"), std::string::npos);
        EXPECT_NE(svg.find("&lt;/text&gt;"), std::string::npos);
        EXPECT_NE(svg.find("&apos;x&apos;"), std::string::npos);
        // Smooth curves over circles, straight ones over polygons.
        EXPECT_EQ(svg.find(" C") != std::string::npos, std::string(g) == "circle");
    }
    // Degenerate charts still draw: no axes, one axis, all values equal to min.
    for (const char* src : {"radar-beta", "radar-beta\n axis a\n curve c{0}",
                            "radar-beta\n axis a, b\n curve c{0, 0}\n graticule polygon"}) {
        SCOPED_TRACE(src);
        auto r = test::must_parse(src);
        EXPECT_EQ(test::check_svg(test::lay_out(r)->svg(Theme::modern())), "");
    }
}

TEST(RadarCorpus, PublicExamplesDraw) {
    std::vector<std::string> sources;
    test::add_corpus_sources(sources, "radar-");
    for (const std::string& s : sources) {
        SCOPED_TRACE(s);
        auto r = test::must_parse(s);
        EXPECT_EQ(test::check_svg(test::lay_out(r)->svg(Theme::modern())), "");
    }
}

TEST(RadarParser, RefusesBeyondItsLimits) {
    std::string axes = "radar-beta\n axis a0";
    for (int i = 1; i <= 100; ++i)
        axes += ", a" + std::to_string(i);
    auto r = parse(axes);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error.line, 2);
    EXPECT_EQ(r.error.column, static_cast<int>(axes.rfind("a100") - axes.find('\n')));
    EXPECT_NE(r.error.message.find("at most 100 axes"), std::string::npos);

    std::string curves = "radar-beta\n axis a\n";
    for (int i = 0; i <= 100; ++i)
        curves += " curve c" + std::to_string(i) + "{1}\n";
    auto c = parse(curves);
    ASSERT_FALSE(c);
    EXPECT_EQ(c.error.line, 103);
    EXPECT_FALSE(parse("radar-beta\n ticks 51"));
    EXPECT_TRUE(parse("radar-beta\n ticks 50"));
}
