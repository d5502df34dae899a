// Fishbone diagrams: the indentation grammar, where bones and causes go, and the SVG.
#include "checks.h"
#include "common/text.h"
#include "fixtures.h"
#include "ishikawa/model.h"

#include <gtest/gtest.h>

using namespace mermaid;

namespace {

const ishikawa::Fishbone& as_fish(const ParseResult& r) {
    return dynamic_cast<const ishikawa::Fishbone&>(*r.diagram);
}

const ishikawa::FishboneLayout& as_laid(const Layout& l) {
    return dynamic_cast<const ishikawa::FishboneLayout&>(l);
}

struct Rect {
    double x0, y0, x1, y1;
};

bool overlap(const Rect& a, const Rect& b) {
    return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
}

} // namespace

TEST(IshikawaParser, NestsCausesByIndentation) {
    auto r = test::must_parse(R"(ishikawa-beta
    Blurry Photo
    Process
        Out of focus
    Equipment
        LENS
            Dirty lens
          Odd indent
        []
    User
)");
    const auto& f = as_fish(r);
    EXPECT_EQ(f.problem, "Blurry Photo");
    ASSERT_EQ(f.categories.size(), 3u);
    EXPECT_EQ(f.categories[0].causes[0].text, "Out of focus");
    const auto& equipment = f.categories[1];
    ASSERT_EQ(equipment.causes.size(), 2u);
    // A line indented between two levels belongs under the nearest less indented line.
    EXPECT_EQ(equipment.causes[0].causes.size(), 2u);
    EXPECT_EQ(equipment.causes[0].causes[1].text, "Odd indent");
    EXPECT_TRUE(equipment.causes[1].gap);
    EXPECT_TRUE(f.categories[2].causes.empty());
    EXPECT_TRUE(parse("ishikawa\n  Only a problem"));
}

TEST(IshikawaParser, RejectsWhatTheGrammarDoesNot) {
    const test::ErrorCase cases[] = {
        {"ishikawa-beta Problem", 1, 15},
        {"ishikawa-beta\n", 2, 1},
        {"ishikawa-beta\n  []", 2, 3},
        {"ishikawa-beta\n  P\n    Cat\n  Less", 4, 3},
        {"ishikawa-beta\nP\nc\n a\n  b\n   c\n    d\n     e\n      f\n       g", 10, 8},
    };
    test::expect_parse_errors(cases);
}

TEST(IshikawaLayout, BonesAlternateAndNoTextsOverlap) {
    std::string src = "ishikawa-beta\n  A rather long problem statement here\n";
    for (int c = 0; c < 5; ++c) {
        src += "  Category " + std::to_string(c) + "\n";
        for (int k = 0; k < 3; ++k) {
            src += "    Cause with a longer text " + std::to_string(k) + "\n";
            for (int s = 0; s < c % 3; ++s)
                src += "      Sub " + std::to_string(s) + "\n        Deeper\n";
        }
    }
    auto r = test::must_parse(src);
    auto laid = test::lay_out(r);
    const auto& l = as_laid(*laid);
    ASSERT_EQ(l.categories.size(), 5u);
    double spine = l.segments[0].a.y;
    for (size_t k = 0; k < 5; ++k) {
        const auto& b = l.categories[k];
        if (k % 2 == 0)
            EXPECT_LT(b.y + b.h, spine);
        else
            EXPECT_GT(b.y, spine);
    }
    const double fs = Theme::modern().font_size;
    std::vector<Rect> rects;
    for (const auto& lb : l.labels) {
        double w = 0;
        for (const auto& line : lb.lines)
            w = std::max(w, text::width(line, fs));
        double lh = text::line_height(fs);
        rects.push_back({lb.x - w, lb.y - lh / 2, lb.x, lb.y + lh * (lb.lines.size() - 0.5)});
    }
    for (const auto& b : l.categories)
        rects.push_back({b.x, b.y, b.x + b.w, b.y + b.h});
    rects.push_back({l.head.x, l.head.y, l.head.x + l.head.w, l.head.y + l.head.h});
    for (size_t i = 0; i < rects.size(); ++i) {
        EXPECT_GE(rects[i].x0, 0) << i;
        EXPECT_LE(rects[i].x1, l.width()) << i;
        EXPECT_GE(rects[i].y0, 0) << i;
        EXPECT_LE(rects[i].y1, l.height()) << i;
        for (size_t j = i + 1; j < rects.size(); ++j)
            EXPECT_FALSE(overlap(rects[i], rects[j])) << i << " " << j;
    }
    EXPECT_EQ(test::check_svg(render_svg(*laid, Theme::modern())), "");
}

TEST(IshikawaSvg, EscapesTextsAndDrawsTheCorpus) {
    auto r = test::must_parse("ishikawa-beta\n  <p>\n  a&b\n    \"c\"");
    std::string svg = render_svg(*test::lay_out(r), Theme::modern());
    EXPECT_EQ(test::check_svg(svg), "");
    for (const char* s : {">&lt;p&gt;<", ">a&amp;b<", ">&quot;c&quot;<"})
        EXPECT_NE(svg.find(s), std::string::npos) << s;
    std::vector<std::string> corpus;
    test::add_corpus_sources(corpus, "ishikawa-");
    ASSERT_FALSE(corpus.empty());
    for (const std::string& s : corpus) {
        SCOPED_TRACE(s);
        EXPECT_EQ(test::check_svg(render_svg(*test::lay_out(test::must_parse(s)), Theme::modern())),
                  "");
    }
}
