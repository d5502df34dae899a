/*
 * Checks that `math::typeset` followed by `math::render_svg` yields a restricted SVG. The output
 * may hold only svg, path, rect and line elements, and its fill and stroke colours must be plain
 * six-digit hex. Palettes colour the ordinary text but leave explicit colours alone.
 * `math::metrics` must match the root's width and height and scale with the font size, glyphs must
 * come out as path outlines, and a missing font must produce a readable error.
 */
#include "math/math.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>

namespace {

// Collects the distinct names that follow a '<' and start with lowercase letters. Closing tags
// such as "</svg>" never match because '/' is not in [a-z].
std::set<std::string> elements(const std::string& svg) {
    std::set<std::string> out;
    std::regex tag("<([a-z]+)");
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), tag); it != std::sregex_iterator();
         ++it)
        out.insert((*it)[1]);
    return out;
}

TEST(MathSvg, DrawsOnlyWhatQtSvgDraws) {
    math::Result r =
        math::typeset("\\boxed{\\cancel{x}} + \\sqrt[3]{\\frac{a}{b}} \\color{red} \\overline{y}",
                      {.display = true});
    ASSERT_TRUE(r) << r.error.message;
    std::string svg = math::render_svg(*r.formula, math::Palette::light());
    for (const std::string& e : elements(svg))
        EXPECT_TRUE(e == "svg" || e == "path" || e == "rect" || e == "line") << e;
    // Neither a style element or attribute nor any rgba() colour may appear.
    EXPECT_EQ(svg.find("style"), std::string::npos);
    EXPECT_EQ(svg.find("rgba"), std::string::npos);
    // Colours are #rrggbb only.
    std::regex colour("(fill|stroke)=\"([^\"]*)\"");
    // Every fill or stroke value must be exactly #rrggbb, so even a value such as "none" fails
    // here.
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), colour);
         it != std::sregex_iterator(); ++it)
        EXPECT_TRUE(std::regex_match((*it)[2].str(), std::regex("#[0-9a-fA-F]{6}"))) << (*it)[0];
    // `\color{red}` in the input must reach the output as #ff0000.
    EXPECT_NE(svg.find("#ff0000"), std::string::npos);
}

TEST(MathSvg, PalettesColourTheTextAndKeepExplicitColours) {
    math::Result r = math::typeset("a + \\textcolor{#12ab34}{b}");
    ASSERT_TRUE(r);
    std::string light = math::render_svg(*r.formula, math::Palette::light());
    std::string dark = math::render_svg(*r.formula, math::Palette::dark());
    // The palette's text colour marks the ordinary glyphs, and the other palette's text colour
    // must be absent. The explicit `#12ab34` survives under both palettes.
    EXPECT_NE(light.find(math::Palette::light().text), std::string::npos);
    EXPECT_EQ(light.find(math::Palette::dark().text), std::string::npos);
    EXPECT_NE(dark.find(math::Palette::dark().text), std::string::npos);
    EXPECT_NE(light.find("#12ab34"), std::string::npos);
    EXPECT_NE(dark.find("#12ab34"), std::string::npos);
}

TEST(MathSvg, MetricsGiveTheBaselineAndScaleWithTheSize) {
    math::Result small = math::typeset("x_1^2", {.font_size = 16});
    math::Result large = math::typeset("x_1^2", {.font_size = 32});
    ASSERT_TRUE(small && large);
    math::Metrics s = math::metrics(*small.formula), l = math::metrics(*large.formula);
    EXPECT_GT(s.ascent, 0);
    EXPECT_GT(s.descent, 0); // the subscript hangs below the baseline
    // Doubling the font size from 16 to 32 must double width and ascent, within 2 units each.
    EXPECT_NEAR(l.width, 2 * s.width, 2);
    EXPECT_NEAR(l.ascent, 2 * s.ascent, 2);
    std::string svg = math::render_svg(*small.formula, math::Palette::light());
    char head[128];
    // The root's height is ascent plus descent, written with %g, so the renderer must format its
    // numbers the same way for the substring to match.
    std::snprintf(head, sizeof head, "width=\"%g\" height=\"%g\"", s.width, s.ascent + s.descent);
    EXPECT_NE(svg.find(head), std::string::npos) << svg.substr(0, 200);
}

TEST(MathSvg, EveryGlyphIsAPath) {
    // One path per colour holds all outlines: four letters make four closed contours or
    // more, and no text element is needed.
    math::Result r = math::typeset("abcd");
    ASSERT_TRUE(r);
    std::string svg = math::render_svg(*r.formula, math::Palette::light());
    EXPECT_EQ(svg.find("<text"), std::string::npos);
    size_t closes = 0;
    // Each uppercase 'Z' closes a subpath, so four glyphs should close at least four.
    for (char c : svg)
        closes += c == 'Z';
    EXPECT_GE(closes, 4u);
}

TEST(MathSvg, MissingFontIsAClearError) {
    // A font path that cannot be opened makes the Result false, and its message must mention
    // "fonts-lmodern".
    math::Result r = math::typeset("x", {.font_path = "/nonexistent/latinmodern-math.otf"});
    ASSERT_FALSE(r);
    EXPECT_NE(r.error.message.find("fonts-lmodern"), std::string::npos);
}

} // namespace
