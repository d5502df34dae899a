/*
 * Turns a laid-out box tree into an SVG document. Writer::walk descends the tree, adding each
 * child's offset to its parent's position, and hands every leaf to glyph, rule or stroke. Glyph
 * outlines are appended to one path string per colour, while rules and strokes become rect and
 * line elements kept in drawing order. write fixes the scale k and the pixel baseline y0 before
 * walking. It then emits the header, the per-colour paths in ascending colour order, and finally
 * the shapes, so rules and strokes are painted over glyphs.
 */
#include "svg/svg.h"

#include <charconv>
#include <cmath>
#include <map>

namespace math::svg {

namespace {

// Numbers with at most two decimals, without trailing zeros: small files, exact enough at
// any zoom a reader uses (a hundredth of a pixel).
void num(std::string& out, double v) {
    // Rounds to hundredths first and prints the integer and fraction parts separately, so no float
    // formatting is needed: 2.5 → 250 → "2.5", -0.07 → "-0.07", and 0.004 rounds to 0 and prints
    // "0" with no sign.
    long long hundredths = std::llround(v * 100);
    if (hundredths < 0) {
        out.push_back('-');
        hundredths = -hundredths;
    }
    char buf[24];
    char* end = std::to_chars(buf, buf + sizeof buf, hundredths / 100).ptr;
    int frac = static_cast<int>(hundredths % 100);
    if (frac) {
        *end++ = '.';
        *end++ = static_cast<char>('0' + frac / 10);
        // The second decimal is written only when non-zero: frac 50 prints ".5", frac 5 prints
        // ".05".
        if (frac % 10) *end++ = static_cast<char>('0' + frac % 10);
    }
    out.append(buf, end);
}

// Only the low 24 bits are printed, six digits from the top nibble down: 0xff8000 → "#ff8000".
std::string hex(uint32_t rgb) {
    static const char* digits = "0123456789abcdef";
    std::string s = "#";
    for (int shift = 20; shift >= 0; shift -= 4)
        s.push_back(digits[(rgb >> shift) & 0xF]);
    return s;
}

struct Writer {
    const font::Font& font;
    double k;                              // font units to pixels
    double y0;                             // baseline, in pixels from the top
    std::map<uint32_t, std::string> paths; // colour → path data
    std::string shapes;                    // rects and lines, in drawing order
    const std::string& text_color;

    // kTextColor is a sentinel replaced by the caller's colour string; every other value is
    // printed as hex.
    std::string colour(uint32_t c) const { return c == layout::kTextColor ? text_color : hex(c); }

    void glyph(const layout::Box& b, double x, double y) {
        // operator[] creates the entry on first use, so a glyph with no outline commands leaves an
        // empty path string, which write skips.
        std::string& d = paths[b.color];
        const double s = b.scale;
        auto px = [&](float gx) { return (x + gx * s) * k; };
        // Font outlines grow upward while SVG grows downward, hence the subtraction; y is the
        // box's baseline in font units, and outline coordinates are multiplied by the glyph's own
        // scale before k.
        auto py = [&](float gy) { return (y - gy * s) * k + y0; };
        for (const font::PathOp& op : font.outline(b.glyph)) {
            // The command letter itself separates commands, so only coordinates need spaces;
            // commands other than M, L, Q and C are copied without coordinates.
            d.push_back(op.op);
            switch (op.op) {
            case 'M':
            case 'L':
                num(d, px(op.x0));
                d.push_back(' ');
                num(d, py(op.y0));
                break;
            case 'Q':
                num(d, px(op.x0));
                d.push_back(' ');
                num(d, py(op.y0));
                d.push_back(' ');
                num(d, px(op.x1));
                d.push_back(' ');
                num(d, py(op.y1));
                break;
            case 'C':
                num(d, px(op.x0));
                d.push_back(' ');
                num(d, py(op.y0));
                d.push_back(' ');
                num(d, px(op.x1));
                d.push_back(' ');
                num(d, py(op.y1));
                d.push_back(' ');
                num(d, px(op.x2));
                d.push_back(' ');
                num(d, py(op.y2));
                break;
            default:
                break;
            }
        }
    }

    void rule(const layout::Box& b, double x, double y) {
        shapes += "<rect x=\"";
        num(shapes, x * k);
        shapes += "\" y=\"";
        // Boxes are placed by their baseline: the rect starts b.h above it and spans height plus
        // depth.
        num(shapes, (y - b.h) * k + y0);
        shapes += "\" width=\"";
        num(shapes, b.w * k);
        shapes += "\" height=\"";
        num(shapes, (b.h + b.d) * k);
        shapes += "\" fill=\"" + colour(b.color) + "\"/>";
    }

    void stroke(const layout::Box& b, double x, double y) {
        // A rising stroke goes from the bottom left to the top right; a falling one mirrors it.
        double x1 = x, x2 = x + b.w;
        // Here glyph holds no glyph but the direction: 0 rises, any other value falls.
        double y1 = b.glyph == 0 ? y + b.d : y - b.h;
        double y2 = b.glyph == 0 ? y - b.h : y + b.d;
        shapes += "<line x1=\"";
        num(shapes, x1 * k);
        shapes += "\" y1=\"";
        num(shapes, y1 * k + y0);
        shapes += "\" x2=\"";
        num(shapes, x2 * k);
        shapes += "\" y2=\"";
        num(shapes, y2 * k + y0);
        shapes += "\" stroke=\"" + colour(b.color) + "\" stroke-width=\"";
        // The stroke width is b.scale in font units, converted to pixels like every other length.
        num(shapes, b.scale * k);
        shapes += "\" stroke-linecap=\"round\"/>";
    }

    // The tree's depth is bounded by the parser's nesting limit.
    void walk(const layout::Box& b, double x, double y) {
        switch (b.type) {
        case layout::Box::Type::Glyph:
            glyph(b, x, y);
            break;
        case layout::Box::Type::Rule:
            rule(b, x, y);
            break;
        case layout::Box::Type::Stroke:
            stroke(b, x, y);
            break;
        case layout::Box::Type::List:
            for (const layout::Box::Child& c : b.kids)
                walk(c.box, x + c.x, y + c.y);
            break;
        }
    }
};

} // namespace

std::string write(const layout::Box& root, const font::Font& font, double px,
                  const std::string& text_color) {
    // Members in order: font, k, y0, paths, shapes, text_color. y0 is the ascent rounded up to
    // whole pixels, which puts the baseline on the same pixel row that metrics reports.
    Writer w{
        font,      px / font.units_per_em(), std::ceil(root.h * px / font.units_per_em()), {}, {},
        text_color};
    w.walk(root, 0, 0);
    double width = std::ceil(root.w * w.k);
    // Width and height are rounded up as in metrics, and the viewBox equals them, so one user unit
    // is one pixel.
    double height = w.y0 + std::ceil(root.d * w.k);
    std::string out = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"";
    num(out, width);
    out += "\" height=\"";
    num(out, height);
    out += "\" viewBox=\"0 0 ";
    num(out, width);
    out += ' ';
    num(out, height);
    out += "\">";
    for (auto& [c, d] : w.paths) {
        if (d.empty()) continue;
        out += "<path fill=\"" + w.colour(c) + "\" d=\"" + d + "\"/>";
    }
    out += w.shapes;
    out += "</svg>\n";
    return out;
}

} // namespace math::svg
