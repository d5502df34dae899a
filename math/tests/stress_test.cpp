// Hostile and random input: always a formula or an error, never a crash.
#include "math/math.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

TEST(MathStress, RandomInputNeverCrashes) {
    // Fragments chosen so that random concatenation yields unbalanced braces and brackets, lone
    // backslashes, a non-ASCII letter, and environments opened or closed out of order.
    const char* pieces[] = {"x",
                            "^",
                            "_",
                            "{",
                            "}",
                            "\\frac",
                            "\\sqrt",
                            "[",
                            "]",
                            "\\left(",
                            "\\right)",
                            "\\middle|",
                            "&",
                            "\\\\",
                            "\\begin{pmatrix}",
                            "\\end{pmatrix}",
                            "\\text{",
                            "\\sum",
                            "\\limits",
                            "'",
                            "\\hat",
                            "\\big(",
                            "\\color{red}",
                            "\\overbrace",
                            "\\binom",
                            " ",
                            "\\",
                            "é",
                            "\\begin{array}{c|l}",
                            "\\end{array}",
                            "\\cancel",
                            "\\boxed"};
    // A fixed seed makes every run generate the same strings, so a failure repeats.
    std::mt19937 rng(30);
    int ok = 0;
    for (int round = 0; round < 3000; ++round) {
        std::string s;
        // Each string has 1 to 24 pieces.
        int n = 1 + rng() % 24;
        for (int k = 0; k < n; ++k)
            s += pieces[rng() % std::size(pieces)];
        // Odd rounds lay out in display style and even rounds in text style, so both paths are
        // exercised.
        math::Result r = math::typeset(s, {.display = (round & 1) != 0});
        if (r) {
            ++ok;
            math::Metrics m = math::metrics(*r.formula);
            EXPECT_GE(m.width, 0) << s;
            EXPECT_FALSE(math::render_svg(*r.formula, math::Palette::dark()).empty());
        } else {
            // The offset may equal s.size(), since an error found at the end of input points just
            // past the last byte.
            EXPECT_LE(r.error.offset, s.size()) << s;
            EXPECT_FALSE(r.error.message.empty()) << s;
        }
    }
    // Guards against a generator whose strings all fail to parse and so never reach the layout.
    EXPECT_GT(ok, 30); // the generator does reach the layout
}

TEST(MathStress, LargeInputsLayOut) {
    // A long aligned block and a huge delimiter stay bounded and draw.
    std::string s = "\\left(\\begin{aligned}";
    // 300 rows, each with a subscript, a relation and a fraction, all enclosed by one \\left( …
    // \\right) pair.
    for (int k = 0; k < 300; ++k)
        s += "x_{" + std::to_string(k) + "} &= \\frac{a}{b} \\\\";
    s += "\\end{aligned}\\right)";
    math::Result r = math::typeset(s, {.display = true});
    ASSERT_TRUE(r) << r.error.message;
    // An ascent above 1000 pixels shows that the block's height actually grew with its rows.
    EXPECT_GT(math::metrics(*r.formula).ascent, 1000);
}

} // namespace
