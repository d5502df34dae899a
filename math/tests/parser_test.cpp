/*
 * Unit tests for math::parse::parse. Malformed input must fail, reporting the byte offset where
 * the problem is found together with a matching message fragment. Nesting depth, input length and
 * grid size must stop at their limits. Accepted input must yield the expected atom list. The
 * checks read the parser's List directly: atom kinds and classes, the parts of scripted atoms, the
 * code points chosen by the math alphabets, array dimensions and text runs.
 */
#include "math/math.h"
#include "parse/atoms.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using math::parse::Class;
using math::parse::Kind;
using math::parse::List;

// EXPECT_TRUE does not stop the test, so on failure the partly filled list is still returned and
// the caller's own assertions report the mismatch.
List parsed(const std::string& s) {
    List out;
    math::parse::ParseError e;
    EXPECT_TRUE(math::parse::parse(s, out, e)) << s << " → " << e.offset << ": " << e.message;
    return out;
}

// message_part only has to occur somewhere in the message, so the wording around it may change.
struct Bad {
    const char* source;
    std::size_t offset;
    const char* message_part;
};

TEST(MathParser, MalformedInputIsAnErrorWithItsPosition) {
    // Offsets count bytes from the start. In "a + \\foo" the backslash sits at 4, and in "x^2^3"
    // the second '^' sits at 3. "\\frac{a}" reports 8, its own length, because the missing
    // argument is noticed at the end of input.
    const Bad cases[] = {
        {"a + \\foo", 4, "Bilinmeyen komut: \\foo"},
        {"{a", 0, "Kapanmamış '{'"},
        {"a}", 1, "Eşi olmayan '}'"},
        {"x^2^3", 3, "Çift üst simge"},
        {"x_1_2", 3, "Çift alt simge"},
        {"\\frac{a}", 8, "bağımsız değişken eksik"},
        {"\\left( x", 0, "\\right eksik"},
        {"x \\right)", 2, "\\left yok"},
        {"\\begin{matrix} a \\end{pmatrix}", 17, "uyuşmuyor"},
        {"\\begin{foo} a \\end{foo}", 0, "Bilinmeyen ortam"},
        {"a & b", 2, "'&'"},
        {"\\color{nocolour}{x}", 6, "Bilinmeyen renk"},
        {"\\sqrt[3{x}", 5, "Kapanmamış '['"},
        {"\\text{a \\foo}", 8, "Metnin içinde bilinmeyen komut"},
        {"\\left\\alpha x \\right)", 5, "Ayraç olarak kullanılamaz"},
        {"a\xff", 1, "Geçersiz UTF-8"},
        {"5$", 1, "'$'"},
        {"\\", 0, "komut yok"},
        {"\\not\\alpha", 4, "\\not"},
        {"\\begin{matrix} a", 0, "Ortam kapatılmadı"},
    };
    // Each case gets a fresh list and error, so no earlier result carries into the next.
    for (const Bad& c : cases) {
        List out;
        math::parse::ParseError e;
        EXPECT_FALSE(math::parse::parse(c.source, out, e)) << c.source;
        EXPECT_EQ(e.offset, c.offset) << c.source;
        EXPECT_NE(e.message.find(c.message_part), std::string::npos)
            << c.source << " → " << e.message;
    }
}

TEST(MathParser, NestingAndSizeAreBounded) {
    // Deep braces, deep fractions and deep \left…\right all stop at the depth limit with an
    // error instead of recursing further.
    for (const std::string& open :
         {std::string("{"), std::string("\\frac{"), std::string("\\left(")}) {
        // 1000 openings with none closed; the depth error must be reported rather than the missing
        // closers.
        std::string s;
        for (int k = 0; k < 1000; ++k)
            s += open;
        List out;
        math::parse::ParseError e;
        ASSERT_FALSE(math::parse::parse(s, out, e)) << open;
        EXPECT_NE(e.message.find("çok derin"), std::string::npos) << e.message;
    }
    // kMaxDepth - 1 braces around one atom must still parse, pinning the limit from the accepting
    // side.
    std::string just_inside;
    for (int k = 0; k < math::kMaxDepth - 1; ++k)
        just_inside += "{";
    just_inside += "x";
    for (int k = 0; k < math::kMaxDepth - 1; ++k)
        just_inside += "}";
    parsed(just_inside);

    List out;
    math::parse::ParseError e;
    // One character over kMaxInput is rejected for its length.
    EXPECT_FALSE(math::parse::parse(std::string(math::kMaxInput + 1, 'x'), out, e));
    EXPECT_NE(e.message.find("çok uzun"), std::string::npos);

    // A wide row over many short ones would pad to a huge grid.
    std::string grid = "\\begin{matrix}";
    // The 3000 '&' give the first row 3001 cells, and the 3000 later rows have one cell each.
    // Padding every row to 3001 columns would need about nine million cells, which the parser
    // refuses.
    for (int k = 0; k < 3000; ++k)
        grid += "&";
    for (int k = 0; k < 3000; ++k)
        grid += "\\\\ a";
    grid += "\\end{matrix}";
    EXPECT_FALSE(math::parse::parse(grid, out, e));
    EXPECT_NE(e.message.find("Tablo çok büyük"), std::string::npos);
}

TEST(MathParser, ScriptsAttachToTheAtomBeforeThem) {
    // Five atoms: x_i^2, the '+', the prescript group {}^3, y'' and the scripted \\sum.
    List l = parsed("x_i^2 + {}^3 y'' \\sum\\limits_{k}");
    ASSERT_EQ(l.size(), 5u);
    EXPECT_EQ(l[0].kind, Kind::Scripts);
    EXPECT_TRUE(l[0].has_sub && l[0].has_sup);
    EXPECT_EQ(l[1].cls, Class::Bin);
    EXPECT_EQ(l[2].kind, Kind::Scripts); // an empty group carries the prescript
    // Primes join the letter's nucleus, drawn raised by the font; after a subscript they
    // become the superscript.
    ASSERT_EQ(l[3].kind, Kind::Group);
    // y followed by its two primes, as three atoms in the group's first part.
    ASSERT_EQ(l[3].parts[0].size(), 3u);
    EXPECT_EQ(l[3].parts[0][1].cp, U'\u2032');
    List sub = parsed("x_1'");
    ASSERT_EQ(sub[0].kind, Kind::Scripts);
    EXPECT_TRUE(sub[0].has_sup);
    // parts[2] holds the superscript, so the prime after x_1 lands there.
    EXPECT_EQ(sub[0].parts[2][0].cp, U'\u2032');
    List sup = parsed("f'^2");
    ASSERT_EQ(sup[0].kind, Kind::Scripts);
    EXPECT_EQ(sup[0].parts[0][0].kind, Kind::Group);
    // \\limits is recorded on the big operator inside the nucleus, not on the Scripts atom around
    // it.
    EXPECT_EQ(l[4].parts[0][0].limits, 1);
    EXPECT_EQ(l[4].parts[0][0].kind, Kind::BigOp);
}

TEST(MathParser, AlphabetsMapToMathematicalAlphanumerics) {
    struct Case {
        const char* source;
        char32_t cp;
    };
    const Case cases[] = {
        {"x", 0x1D465},
        {"h", 0x210E},
        {"2", '2'},
        {"\\alpha", 0x1D6FC},
        {"\\Gamma", 0x393},
        {"\\mathrm{x}", 'x'},
        {"\\mathbf{x}", 0x1D431},
        {"\\mathbf{2}", 0x1D7D0},
        {"\\mathbb{R}", 0x211D},
        {"\\mathbb{Z}", 0x2124},
        {"\\mathbb{A}", 0x1D538},
        {"\\mathcal{L}", 0x2112},
        {"\\mathcal{A}", 0x1D49C},
        {"\\mathfrak{g}", 0x1D524},
        {"\\mathsf{A}", 0x1D5A0},
        {"\\mathtt{a}", 0x1D68A},
        {"\\boldsymbol{\\alpha}", 0x1D736},
        {"\\varepsilon", 0x1D700},
        {"\\epsilon", 0x1D716},
        {"\\aleph", 0x2135},
        {"\\mathbf{\\Gamma}", 0x1D6AA},
    };
    for (const Case& c : cases) {
        List l = parsed(c.source);
        ASSERT_EQ(l.size(), 1u) << c.source;
        // A single atom may come wrapped in a Group, and then the first atom of the group's first
        // part carries the code point. Comparing as uint32_t makes a failure print numbers.
        const auto& n = l[0].kind == Kind::Group ? l[0].parts[0].at(0) : l[0];
        EXPECT_EQ(uint32_t(n.cp), uint32_t(c.cp)) << c.source;
    }
}

TEST(MathParser, EnvironmentsKeepTheirGrid) {
    List l = parsed("\\begin{pmatrix} a & b & c \\\\ d \\\\ \\end{pmatrix}");
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0].kind, Kind::Array);
    // The first row has three cells and the second row one, yet parts holds six: short rows are
    // padded to the widest row, rows × cols cells in all.
    EXPECT_EQ(l[0].rows, 2); // the trailing \\ makes no empty row
    EXPECT_EQ(l[0].cols, 3);
    EXPECT_EQ(l[0].parts.size(), 6u);
    // The environment's opening delimiter is stored in cp.
    EXPECT_EQ(l[0].cp, U'(');

    List a = parsed("\\begin{array}{l|cr} 1 & 2 & 3 \\end{array}");
    // The column spec is kept verbatim; the '|' adds no column, so cols is 3.
    EXPECT_EQ(a[0].columns, "l|cr");
    EXPECT_EQ(a[0].cols, 3);
}

TEST(MathParser, TextKeepsSpacesAndEscapes) {
    List l = parsed("\\text{if } x \\text{ costs \\$5}");
    ASSERT_EQ(l.size(), 3u);
    // Spaces inside \\text are kept verbatim, and \\$ becomes a plain '$'.
    EXPECT_EQ(l[0].text, U"if ");
    EXPECT_EQ(l[2].text, U" costs $5");
}

} // namespace
