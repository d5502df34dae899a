// Sankey diagrams: the CSV grammar, columns and proportional heights, and the SVG.
#include "checks.h"
#include "common/text.h"
#include "fixtures.h"
#include "sankey/model.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

using namespace mermaid;

namespace {

const sankey::Sankey& as_sankey(const ParseResult& r) {
    // Checked downcast: it throws std::bad_cast if the source was not parsed as a Sankey diagram.
    return dynamic_cast<const sankey::Sankey&>(*r.diagram);
}

std::unique_ptr<sankey::SankeyLayout> lay_out(const sankey::Sankey& s) {
    // The layout is built with the default LayoutConfig and the modern theme. static_cast assumes
    // Sankey::layout returns a SankeyLayout, and release() hands ownership to the new unique_ptr.
    auto l = s.layout(LayoutConfig{}, Theme::modern());
    return std::unique_ptr<sankey::SankeyLayout>(static_cast<sankey::SankeyLayout*>(l.release()));
}

// The first broken invariant of a laid-out diagram, or "".
std::string check(const sankey::Sankey& s, const sankey::SankeyLayout& l) {
    const Theme theme = Theme::modern();
    // ky is the pixels-per-unit scale, taken from the first node with a positive value; -1 means
    // unset. Every later node must match it within a relative 1e-6. If the first node is 300 high
    // for 3000, ky is 0.1, so a node worth 4200 must be 420 high.
    double ky = -1;
    for (size_t v = 0; v < l.nodes.size(); ++v) {
        const auto& n = l.nodes[v];
        if (n.x < 0 || n.y < -1e-6 || n.x + n.w > l.w + 1e-6 || n.y + n.h > l.h + 1e-6)
            return "node " + s.nodes[v] + " lies outside the picture";
        double tw = text::width(n.label, theme.font_size);
        // A start-anchored label begins at label_at.x. An end-anchored label ends there, so it
        // begins one text width earlier.
        double left = n.anchor == svg::Anchor::start ? n.label_at.x : n.label_at.x - tw;
        if (left < 0 || left + tw > l.w + 1e-6) return "label of " + s.nodes[v] + " is cut off";
        // Zero-value nodes are skipped, since h / value would divide by zero.
        if (n.value > 0) {
            double k = n.h / n.value;
            if (ky < 0) ky = k;
            if (std::fabs(k - ky) > 1e-6 * ky) return "heights are not on one scale";
        }
        for (size_t u = 0; u < v; ++u) {
            const auto& m = l.nodes[u];
            // Overlap is checked only within a column. The 1e-6 slack lets nodes that touch, one
            // stacked on another, pass.
            if (m.column == n.column && n.y < m.y + m.h - 1e-6 && m.y < n.y + n.h - 1e-6)
                return "nodes " + s.nodes[u] + " and " + s.nodes[v] + " overlap";
        }
    }
    for (size_t k = 0; k < l.links.size(); ++k) {
        const auto& pl = l.links[k];
        const auto &a = l.nodes[pl.source], &b = l.nodes[pl.target];
        // Every link must go from a lower column to a strictly higher one.
        if (a.column >= b.column) return "a link runs backwards";
        // The band is centred on y0 at the source and on y1 at the target. Half its thickness
        // either side must stay within each node's bar.
        if (pl.y0 - pl.thickness / 2 < a.y - 1e-6 || pl.y0 + pl.thickness / 2 > a.y + a.h + 1e-6 ||
            pl.y1 - pl.thickness / 2 < b.y - 1e-6 || pl.y1 + pl.thickness / 2 > b.y + b.h + 1e-6)
            return "a band leaves its node's bar";
    }
    return "";
}

} // namespace

TEST(SankeyParser, ReadsLinksAsCsv) {
    struct Case {
        const char* source;
        std::vector<std::string> nodes;
        std::vector<double> values;
    };
    const Case cases[] = {
        {"sankey-beta\n\nA,B,10\n  B , C , 2.5  \n\nA,C,1\n", {"A", "B", "C"}, {10, 2.5, 1}},
        // Quoted fields hold commas, doubled quotes and line breaks.
        {"sankey\n\"Costs, fixed\",\"The \"\"x\"\" part\",3\n\"two\nlines\",Z,4",
         {"Costs, fixed", "The \"x\" part", "two\nlines", "Z"},
         {3, 4}},
        {"sankey-beta\n%% a comment\nA,B,0", {"A", "B"}, {0}},
        {"sankey-beta", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        auto r = parse(c.source);
        ASSERT_TRUE(r) << describe(r.error);
        const auto& s = as_sankey(r);
        EXPECT_EQ(s.nodes, c.nodes);
        ASSERT_EQ(s.links.size(), c.values.size());
        for (size_t i = 0; i < c.values.size(); ++i)
            EXPECT_EQ(s.links[i].value, c.values[i]);
    }
}

TEST(SankeyParser, RejectsBadRecordsAndLoops) {
    const test::ErrorCase cases[] = {
        {"sankey-beta A,B,1", 1, 13},               // links start on the next line
        {"sankey-beta\nA,B", 2, 4},                 // missing value
        {"sankey-beta\nA", 2, 2},                   // missing target
        {"sankey-beta\nA,B,x", 2, 5},               // not a number
        {"sankey-beta\nA,B,-1", 2, 5},              // negative
        {"sankey-beta\nA,B,1,2", 2, 6},             // four fields
        {"sankey-beta\n ,B,1", 2, 2},               // empty source
        {"sankey-beta\n\"A,B,1", 2, 1},             // quote never closed
        {"sankey-beta\n\"A\"x,B,1", 2, 4},          // text after a quoted field
        {"sankey-beta\nA\"b,B,1", 2, 2},            // quote inside a plain field
        {"sankey-beta\nA,B,1\nB,C,1\nC,A,1", 4, 1}, // loop
        {"sankey-beta\nA,A,1", 2, 1},               // a node flowing into itself
    };
    test::expect_parse_errors(cases);
    auto r = parse("sankey-beta\nA,B,1\nB,A,2");
    ASSERT_FALSE(r);
    // The message names both ends of the closing link, in its source-to-target direction.
    EXPECT_NE(r.error.message.find("\"B\" to \"A\" closes a loop"), std::string::npos);
}

TEST(SankeyParser, ReadsItsConfiguration) {
    auto r = parse("---\nconfig:\n  sankey:\n    showValues: false\n    nodeAlignment: left\n"
                   "    linkColor: '#ff0000'\n    prefix: '<$'\n---\nsankey-beta\nA,B,1");
    ASSERT_TRUE(r) << describe(r.error);
    const auto& s = as_sankey(r);
    EXPECT_FALSE(s.show_values);
    EXPECT_EQ(s.alignment, sankey::Alignment::left);
    EXPECT_EQ(s.link_color, sankey::LinkColor::fixed);
    // A fixed colour is stored as uppercase hex.
    EXPECT_EQ(s.fixed_color, "#FF0000");
    EXPECT_EQ(s.prefix, "<$");
    // A colour that does not parse leaves the default blend.
    auto bad = parse("%%{init: {\"sankey\": {\"linkColor\": \"url(#x)\"}}}%%\nsankey-beta\nA,B,1");
    ASSERT_TRUE(bad);
    EXPECT_EQ(as_sankey(bad).link_color, sankey::LinkColor::gradient);
}

TEST(SankeyLayout, ColumnsFollowTheFlowAndHeightsTheValues) {
    const char* src = "sankey-beta\nSalary,Budget,3000\nFreelance,Budget,1200\nBudget,Rent,1300\n"
                      "Budget,Savings,1700\nBudget,Fun,350\nGift,Fun,50\n";
    auto r = parse(src);
    ASSERT_TRUE(r);
    const auto& s = as_sankey(r);
    auto l = lay_out(s);
    EXPECT_EQ(check(s, *l), "");
    auto col = [&](const char* name) {
        // Maps a name to its index in s.nodes; the layout's nodes use the same indices.
        return l->nodes[std::find(s.nodes.begin(), s.nodes.end(), name) - s.nodes.begin()].column;
    };
    EXPECT_EQ(col("Salary"), 0);
    EXPECT_EQ(col("Budget"), 1);
    EXPECT_EQ(col("Rent"), 2);
    EXPECT_EQ(col("Gift"), 0); // a source stays at the left...
    EXPECT_EQ(col("Fun"), 2);  // ...and with justify every sink at the right
    // Node order is Salary, Budget, Freelance, Rent, Savings, Fun, Gift. Budget's incoming flow is
    // 3000 + 1200 = 4200.
    EXPECT_DOUBLE_EQ(l->nodes[1].value, 4200);
    // With the default settings, the value follows the name in the label.
    EXPECT_NE(l->nodes[1].label.find("Budget 4200"), std::string::npos);
    // Labels face inwards: right of the bar on the left, left of it on the right.
    EXPECT_EQ(l->nodes[0].anchor, svg::Anchor::start);
    // nodes[3] is Rent, in the last column, so its label is end-anchored.
    EXPECT_EQ(l->nodes[3].anchor, svg::Anchor::end); // Rent

    // Alignments move the nodes that do not lie on the longest path.
    auto right =
        parse(std::string("%%{init: {\"sankey\": {\"nodeAlignment\": \"right\"}}}%%\n") + src);
    auto lr = lay_out(as_sankey(right));
    // Index 6 is Gift. Right alignment pulls it from column 0 to column 1, beside Fun in column 2.
    EXPECT_EQ(lr->nodes[6].column, 1); // Gift sits next to Fun
    auto left = parse("---\nconfig:\n  sankey:\n    nodeAlignment: left\n---\nsankey-beta\n"
                      "A,B,1\nB,C,1\nA,D,1");
    auto ll = lay_out(as_sankey(left));
    // Nodes are A, B, C and D. With left alignment D stays in column 1, even though the longest
    // path A→B→C reaches column 2.
    EXPECT_EQ(ll->nodes[3].column, 1); // D stays next to A
}

TEST(SankeyLayout, BusyColumnsGrowThePictureSoLabelsDoNotCollide) {
    std::string src = "sankey-beta\n";
    for (int i = 0; i < 60; ++i)
        src += "Source " + std::to_string(i) + ",Hub," + std::to_string(1 + i % 7 * 100) + "\n";
    src += "Hub,Sink,5\n";
    auto r = parse(src);
    ASSERT_TRUE(r);
    const auto& s = as_sankey(r);
    auto l = lay_out(s);
    EXPECT_EQ(check(s, *l), "");
    const double lh = text::line_height(Theme::modern().font_size);
    std::vector<double> ys;
    for (const auto& n : l->nodes)
        if (n.column == 0) ys.push_back(n.label_at.y);
    std::sort(ys.begin(), ys.end());
    // Sorted label baselines in column 0 must be at least one line height apart, which forces the
    // picture to grow.
    for (size_t i = 1; i < ys.size(); ++i)
        EXPECT_GE(ys[i] - ys[i - 1], lh - 1e-6);
}

TEST(SankeySvg, DrawsEveryLinkColourModeAndEscapesNames) {
    // Covers all three colour modes plus one fixed colour.
    for (const char* mode : {"gradient", "source", "target", "#336699"}) {
        std::string src = std::string("%%{init: {\"sankey\": {\"linkColor\": \"") + mode +
                          "\"}}}%%\nsankey-beta\n\"<a> & b\",'q',2\n'q',Z,1";
        auto r = parse(src);
        ASSERT_TRUE(r) << describe(r.error);
        std::string svg = lay_out(as_sankey(r))->svg(Theme::modern());
        EXPECT_EQ(test::check_svg(svg), "");
        // The escaped name is followed by the node's value, 2.
        EXPECT_NE(svg.find("&lt;a&gt; &amp; b 2"), std::string::npos);
        EXPECT_NE(svg.find("&apos;q&apos; 2"), std::string::npos);
        if (std::string(mode) == "#336699") {
            EXPECT_NE(svg.find("#336699"), std::string::npos);
        }
    }
}

TEST(SankeyCorpus, PublicExamplesDrawSoundly) {
    std::vector<std::string> sources;
    test::add_corpus_sources(sources, "sankey-");
    test::expect_sound_layouts<sankey::Sankey, sankey::SankeyLayout>(sources, &check);
}

TEST(SankeyParser, RefusesBeyondItsLimits) {
    std::string chain = "sankey-beta\n";
    for (int i = 0; i < 1000; ++i)
        chain += "n" + std::to_string(i) + ",n" + std::to_string(i + 1) + ",1\n";
    auto r = parse(chain);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error.line, 1001); // the link that brings in node 1001
    EXPECT_NE(r.error.message.find("at most 1000 nodes"), std::string::npos);

    std::string many = "sankey-beta\n";
    for (int i = 0; i <= 2000; ++i)
        many += "a,b,1\n";
    auto m = parse(many);
    ASSERT_FALSE(m);
    EXPECT_EQ(m.error.line, 2002);
}
