#include "font/font.h"
#include "layout/layout.h"
#include "math/math.h"
#include "parse/atoms.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using math::layout::Box;

const math::font::Font& font() {
    static auto f = math::font::Font::load(math::kDefaultFontPath, nullptr);
    return *f;
}

Box lay(const std::string& s, bool display = false) {
    math::parse::List list;
    math::parse::ParseError e;
    EXPECT_TRUE(math::parse::parse(s, list, e)) << s << ": " << e.message;
    return math::layout::lay_out(list, font(), display);
}

// Every glyph of a box with its absolute position and scale.
struct Placed {
    double x, y, scale;
    const Box* box;
};
std::vector<Placed> glyphs(const Box& root) {
    std::vector<Placed> out;
    std::function<void(const Box&, double, double)> walk = [&](const Box& b, double x, double y) {
        if (b.type == Box::Type::Glyph) out.push_back({x, y, b.scale, &b});
        for (const auto& c : b.kids)
            walk(c.box, x + c.x, y + c.y);
    };
    walk(root, 0, 0);
    return out;
}

double em() {
    return font().units_per_em();
}

TEST(MathLayout, ScriptsAreSmallerAndShiftedByTheTable) {
    auto g = glyphs(lay("x^2"));
    ASSERT_EQ(g.size(), 2u);
    EXPECT_EQ(g[0].scale, 1);
    EXPECT_NEAR(g[1].scale, font().constant(HB_OT_MATH_CONSTANT_SCRIPT_PERCENT_SCALE_DOWN) / 100,
                1e-9);
    EXPECT_NEAR(-g[1].y, font().constant(HB_OT_MATH_CONSTANT_SUPERSCRIPT_SHIFT_UP), 1e-6);

    // Both scripts keep at least the table's gap between them.
    auto both = glyphs(lay("x_{g}^{y}"));
    ASSERT_EQ(both.size(), 3u);
    // Children are the nucleus, then the superscript, then the subscript.
    const Placed& sp = both[1];
    const Placed& sb = both[2];
    double sup_bottom = -sp.y - sp.box->d; // above the baseline
    double sub_top = -sb.y + sb.box->h;    // above the baseline (negative when below)
    EXPECT_GE(sup_bottom - sub_top,
              font().constant(HB_OT_MATH_CONSTANT_SUB_SUPERSCRIPT_GAP_MIN) - 1e-6);

    // Scripts of scripts go one size further down, and no further.
    auto deep = glyphs(lay("x^{y^{z^{w}}}"));
    ASSERT_EQ(deep.size(), 4u);
    EXPECT_LT(deep[2].scale, deep[1].scale);
    EXPECT_EQ(deep[3].scale, deep[2].scale);
}

TEST(MathLayout, SpacesBetweenAtomsFollowTheirClasses) {
    auto width = [](const char* s, bool display = false) { return lay(s, display).w; };
    const double mu = em() / 18;
    double plain = width("a") + width("b");
    // Medium space around a binary operator, thick around a relation, none between letters.
    EXPECT_NEAR(width("a+b"), plain + width("+") + 8 * mu, 1e-6);
    EXPECT_NEAR(width("a=b"), plain + width("=") + 10 * mu, 1e-6);
    EXPECT_NEAR(width("ab"), plain, 1e-6);
    // A leading minus is a sign, not an operator.
    EXPECT_NEAR(width("-b"), width("-") + width("b"), 1e-6);
    // Thin space after a comma, none before.
    EXPECT_NEAR(width("a,b"), plain + width(",") + 3 * mu, 1e-6);
    // In scripts the conditional spaces vanish.
    EXPECT_NEAR(lay("x^{a+b}").w, lay("x^{a{+}b}").w, 1e-6);
    EXPECT_GT(lay("x^{a=b}").w, 0);
    // Explicit spaces.
    EXPECT_NEAR(width("a\\quad b"), plain + em(), 1e-6);
    EXPECT_NEAR(width("a\\!b"), plain - 3 * mu, 1e-6);
}

TEST(MathLayout, FractionsStackAroundTheAxis) {
    Box f = lay("\\frac{a}{b}", true);
    Box t = lay("\\frac{a}{b}", false);
    EXPECT_GT(f.h, t.h); // display fractions stand taller
    auto g = glyphs(f);
    ASSERT_EQ(g.size(), 2u);
    double axis = font().constant(HB_OT_MATH_CONSTANT_AXIS_HEIGHT);
    EXPECT_GT(-g[0].y - g[0].box->d, axis); // numerator wholly above the axis
    EXPECT_LT(-g[1].y + g[1].box->h, axis); // denominator wholly below
    EXPECT_EQ(g[0].scale, 1);               // display → text style
    EXPECT_LT(glyphs(t)[0].scale, 1);       // text → script style
    EXPECT_NEAR(glyphs(lay("\\dfrac{a}{b}"))[0].scale, 1, 1e-9);
}

TEST(MathLayout, DelimitersGrowWithWhatTheyEnclose) {
    double small = lay("\\left( x \\right)").h + lay("\\left( x \\right)").d;
    Box frac = lay("\\left( \\frac{a}{b} \\right)", true);
    Box tall =
        lay("\\left( \\begin{matrix} 1\\\\2\\\\3\\\\4\\\\5\\\\6\\\\7\\\\8 \\end{matrix} \\right)");
    EXPECT_GT(frac.h + frac.d, small);
    // Beyond the largest variant the delimiter is assembled from parts and still covers
    // the matrix (TeX's 90% rule).
    Box matrix = lay("\\begin{matrix} 1\\\\2\\\\3\\\\4\\\\5\\\\6\\\\7\\\\8 \\end{matrix}");
    EXPECT_GE(tall.h + tall.d, 0.9 * (matrix.h + matrix.d));
    EXPECT_GT(glyphs(tall).size(), glyphs(matrix).size() + 2);
    // \big sizes step up.
    double last = 0;
    for (const char* s : {"(", "\\big(", "\\Big(", "\\bigg(", "\\Bigg("}) {
        Box b = lay(s);
        EXPECT_GT(b.h + b.d, last) << s;
        last = b.h + b.d;
    }
    // A radical's surd reaches the rule over a tall radicand.
    Box root = lay("\\sqrt{\\frac{\\frac{a}{b}}{\\frac{c}{d}}}", true);
    Box body = lay("\\frac{\\frac{a}{b}}{\\frac{c}{d}}", true);
    EXPECT_GT(root.h, body.h);
    EXPECT_GE(root.d + 1e-6, body.d);
}

TEST(MathLayout, OperatorsTakeLimitsInDisplayOnly) {
    Box d = lay("\\sum_{i=1}^{n}", true);
    Box t = lay("\\sum_{i=1}^{n}", false);
    EXPECT_LT(d.w, t.w); // limits stack above and below: narrower
    EXPECT_GT(d.h, t.h); // and taller, with the larger display glyph
    EXPECT_GT(lay("\\sum", true).h, lay("\\sum").h);
    // Integrals keep their scripts at the side; \limits moves them.
    EXPECT_GT(lay("\\int_0^1", true).w, lay("\\int\\limits_0^1", true).w);
    EXPECT_LT(lay("\\lim_{n\\to\\infty}", true).w, lay("\\lim\\nolimits_{n\\to\\infty}", true).w);
}

TEST(MathLayout, MatricesAlignTheirColumns) {
    // In aligned, the relation signs of every row start at the same x.
    Box b = lay("\\begin{aligned} a &= b \\\\ ccc &= d \\end{aligned}");
    auto g = glyphs(b);
    uint32_t eq = font().glyph('=');
    std::vector<double> xs;
    for (const auto& p : g)
        if (p.box->glyph == eq) xs.push_back(p.x);
    ASSERT_EQ(xs.size(), 2u);
    EXPECT_NEAR(xs[0], xs[1], 1e-6);
    // "&= b" keeps the relation's thick space on its left.
    auto cell = glyphs(lay("\\begin{aligned} a &= b \\end{aligned}"));
    EXPECT_GT(cell[1].x - (cell[0].x + cell[0].box->w), em() / 18 * 4);

    // Centred columns in matrices, right-aligned where array asks.
    auto m = glyphs(lay("\\begin{array}{r} 1 \\\\ 222 \\end{array}"));
    ASSERT_EQ(m.size(), 4u);
    EXPECT_NEAR(m[0].x + m[0].box->w, m[3].x + m[3].box->w, 1e-6);
}

TEST(MathLayout, MissingCharactersAreErrorsNotHoles) {
    math::Result r = math::typeset("x + \\text{中}");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error.offset, 4u);
    EXPECT_NE(r.error.message.find("U+4E2D"), std::string::npos);
}

} // namespace
