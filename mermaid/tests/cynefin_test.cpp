// Cynefin frameworks: the grammar, where the domains' contents go, and the SVG.
#include "checks.h"
#include "cynefin/model.h"
#include "fixtures.h"

#include <gtest/gtest.h>

using namespace mermaid;
using cynefin::Domain;

namespace {

// A dynamic_cast to a reference throws std::bad_cast if the parser built a different diagram type,
// so a wrong family fails the test instead of misreading memory.
const cynefin::Cynefin& as_cynefin(const ParseResult& r) {
    return dynamic_cast<const cynefin::Cynefin&>(*r.diagram);
}

const cynefin::CynefinLayout& as_laid(const Layout& l) {
    return dynamic_cast<const cynefin::CynefinLayout&>(l);
}

// The Domain value, cast to size_t, is used as the index into the items array. This relies on the
// enum's values matching the array's positions.
const std::vector<std::string>& items(const cynefin::Cynefin& c, Domain d) {
    return c.items[static_cast<size_t>(d)];
}

} // namespace

TEST(CynefinParser, ReadsDomainsItemsAndTransitions) {
    // must_parse throws with the error's description if the source does not parse, and that ends
    // the test.
    auto r = test::must_parse(R"(cynefin-beta
  title "Ops"
  accTitle: Ops map
  clear
    "Restart"
  complex
    "Probe it"
    "Try again"
  clear
    "Known fix"
  complex --> complicated : "Pattern"
  chaotic-->complex
  complex --> complex : "ignored"
)");
    const auto& c = as_cynefin(r);
    EXPECT_EQ(c.title, "Ops");
    EXPECT_EQ(items(c, Domain::complex), (std::vector<std::string>{"Probe it", "Try again"}));
    // A domain opened twice keeps the items of both blocks.
    EXPECT_EQ(items(c, Domain::clear), (std::vector<std::string>{"Restart", "Known fix"}));
    EXPECT_TRUE(items(c, Domain::confusion).empty());
    // Of the three transitions, the complex-to-complex self-loop is dropped. The unlabelled
    // chaotic-->complex keeps an empty label.
    ASSERT_EQ(c.transitions.size(), 2u); // the self-loop is left out
    EXPECT_EQ(c.transitions[0].from, Domain::complex);
    EXPECT_EQ(c.transitions[0].to, Domain::complicated);
    EXPECT_EQ(c.transitions[0].label, "Pattern");
    EXPECT_EQ(c.transitions[1].from, Domain::chaotic);
    EXPECT_EQ(c.transitions[1].label, "");
}

TEST(CynefinParser, ReadsTheDescriptionSetting) {
    auto r = test::must_parse("---\nconfig:\n  cynefin:\n    showDomainDescriptions: "
                              "false\n---\ncynefin-beta\n  complex\n");
    EXPECT_FALSE(as_cynefin(r).descriptions);
}

TEST(CynefinParser, RejectsWhatTheGrammarDoesNot) {
    // Each case gives a 1-based line and column. For example, "cynefin-beta " is 13 characters
    // long, so column 14 is where the stray "complex" starts on the header line.
    const test::ErrorCase cases[] = {
        {"cynefin-beta complex", 1, 14},
        {"cynefin-beta\n  \"orphan\"", 2, 3},
        {"cynefin-beta\n  complex\n    Unquoted item", 3, 5},
        {"cynefin-beta\n  complex\n    \"open", 3, 10},
        {"cynefin-beta\n  complex\n    \"a\" \"b\"", 3, 8},
        {"cynefin-beta\n  simple", 2, 3},
        {"cynefin-beta\n  complex extra", 2, 11},
        {"cynefin-beta\n  complex --> obvious", 2, 15},
        {"cynefin-beta\n  complex --> clear \"x\"", 2, 21},
        {"cynefin-beta\n  complex --> clear : label", 2, 23},
    };
    test::expect_parse_errors(cases);
}

TEST(CynefinLayout, ContentsStayInTheirQuadrantsAndClearOfTheMiddle) {
    // The source puts twelve long items into each of the four quadrants, five into confusion, and
    // adds five transitions, so the layout is crowded on purpose.
    std::string src = "cynefin-beta\n  title T\n";
    for (const char* d : {"complex", "complicated", "clear", "chaotic"}) {
        src += std::string("  ") + d + "\n";
        for (int i = 0; i < 12; ++i)
            src += "    \"" + std::string(d) + " item number " + std::to_string(i) + "\"\n";
    }
    src += "  confusion\n    \"a\"\n    \"b\"\n    \"c\"\n    \"d\"\n    \"e\"\n";
    src += "  complex --> complicated : \"x\"\n  complicated --> complex : \"y\"\n"
           "  clear --> chaotic\n  complex --> clear\n  confusion --> chaotic\n";
    auto r = test::must_parse(src);
    auto laid = test::lay_out(r);
    const auto& l = as_laid(*laid);
    const auto& mid = l.regions[static_cast<size_t>(Domain::confusion)];
    // The ellipse is the one inscribed in the confusion region's box. A point at its centre gives
    // 0, and a corner of that box gives 2, which is outside.
    double ecx = mid.x + mid.w / 2, ecy = mid.y + mid.h / 2;
    auto in_ellipse = [&](double x, double y) {
        double dx = (x - ecx) / (mid.w / 2), dy = (y - ecy) / (mid.h / 2);
        return dx * dx + dy * dy < 1;
    };
    // This loop assumes the four quadrant domains occupy indices 0 to 3 of regions.
    for (size_t d = 0; d < 4; ++d) {
        const auto& q = l.regions[d];
        ASSERT_EQ(q.badges.size(), 12u);
        for (const auto& b : q.badges) {
            EXPECT_GE(b.x, q.x);
            EXPECT_LE(b.x + b.w, q.x + q.w);
            EXPECT_GE(b.y, q.y);
            EXPECT_LE(b.y + b.h, q.y + q.h);
            // All four corners of each badge are tested against the ellipse, so no corner may
            // reach into the middle.
            for (double x : {b.x, b.x + b.w})
                for (double y : {b.y, b.y + b.h})
                    EXPECT_FALSE(in_ellipse(x, y)) << cynefin::keyword(static_cast<Domain>(d));
        }
        // Badges are stacked top to bottom without overlapping: each one starts at or below the
        // previous one's bottom edge.
        for (size_t i = 1; i < q.badges.size(); ++i)
            EXPECT_GE(q.badges[i].y, q.badges[i - 1].y + q.badges[i - 1].h);
        EXPECT_LE(q.y + q.h, l.height());
    }
    // The middle shows three items and counts the rest.
    ASSERT_EQ(mid.badges.size(), 4u);
    EXPECT_EQ(mid.badges.back().lines, std::vector<std::string>{"+2 more"});
    EXPECT_EQ(l.arrows.size(), 5u);
    for (const auto& a : l.arrows) {
        // Each arrowhead is a triangle of three points.
        ASSERT_EQ(a.head.size(), 3u);
        if (!a.label.lines.empty()) {
            EXPECT_GE(a.label.x, 0);
            EXPECT_LE(a.label.x + a.label.w, l.width());
        }
    }
    // check_svg returns an empty string when it finds nothing wrong with the SVG.
    EXPECT_EQ(test::check_svg(render_svg(*laid, Theme::modern())), "");
}

TEST(CynefinSvg, EscapesTextsAndDrawsTheCorpus) {
    auto r = test::must_parse("cynefin-beta\n title <b>\n complex\n  \"a&b\"\n"
                              " complex --> clear : \"x<y\"");
    std::string svg = render_svg(*test::lay_out(r), Theme::modern());
    EXPECT_EQ(test::check_svg(svg), "");
    // Each escaped form is wrapped in ">" and "<", so it only matches as the whole text of an
    // element.
    for (const char* s : {">&lt;b&gt;<", ">a&amp;b<", ">x&lt;y<"})
        EXPECT_NE(svg.find(s), std::string::npos) << s;
    std::vector<std::string> corpus;
    // When no corpus files start with "cynefin-", the loop below simply runs zero times.
    test::add_corpus_sources(corpus, "cynefin-");
    for (const std::string& s : corpus) {
        SCOPED_TRACE(s);
        EXPECT_EQ(test::check_svg(render_svg(*test::lay_out(test::must_parse(s)), Theme::modern())),
                  "");
    }
}
