/*
 * Turns a parsed list of nodes into a tree of Boxes in font units. lay_out makes one Engine per
 * formula and calls list at display or text style. list calls items, which folds style and colour
 * switches into running state and turns every other node into an Item through atom; pack then
 * reclassifies binary operators, inserts TeX's inter-atom spacing and lines the items up on one
 * baseline. atom dispatches by node kind to the constructions here and in the other engine files,
 * which recurse into list for their sub-lists. Every size is a MATH table constant or em multiple
 * scaled by the style's level.
 */
#include "layout/engine.h"

#include "parse/symbols.h"

#include <algorithm>
#include <cstdio>

namespace math::layout {

// y grows downwards, so moving the child down by y takes y off the height and adds it to the
// depth; e.g. h=10, d=2 shifted by y=3 gives h=7, d=5. The width only grows by x, and the child's
// italic correction is kept.
Box shifted(Box inner, double x, double y) {
    Box out;
    out.w = inner.w + x;
    out.h = inner.h - y;
    out.d = inner.d + y;
    out.italic = inner.italic;
    out.add(x, y, std::move(inner));
    return out;
}

// Each box starts where the previous one ended, all on baseline 0; height and depth are the
// maxima, and an empty vector yields a zero-sized list box.
Box hbox(std::vector<Box> boxes) {
    Box out;
    for (Box& b : boxes) {
        out.h = std::max(out.h, b.h);
        out.d = std::max(out.d, b.d);
        // The width is read before the box is moved into the list.
        double w = b.w;
        out.add(out.w, 0, std::move(b));
        out.w += w;
    }
    return out;
}

double Engine::scale(Style s) const {
    if (s.level <= 1) return 1;
    double percent =
        font_.constant(s.level == 2 ? HB_OT_MATH_CONSTANT_SCRIPT_PERCENT_SCALE_DOWN
                                    : HB_OT_MATH_CONSTANT_SCRIPT_SCRIPT_PERCENT_SCALE_DOWN);
    return percent > 0 ? percent / 100 : (s.level == 2 ? 0.7 : 0.5);
}

// Every metric is multiplied by the style's scale, so the Box already holds sizes at the glyph's
// drawn size.
Box Engine::glyph_id(uint32_t id, Style style, uint32_t color) {
    font::GlyphMetrics m = font_.metrics(id);
    double s = scale(style);
    Box b;
    b.type = Box::Type::Glyph;
    b.glyph = id;
    b.scale = s;
    b.w = m.advance * s;
    b.h = m.height * s;
    b.d = m.depth * s;
    b.italic = m.italic * s;
    b.color = color;
    return b;
}

Box Engine::glyph(char32_t cp, Style style, uint32_t color, std::size_t pos) {
    // Script level 2 asks for 'ssty' level 1 and script-script level 3 for level 2; display and
    // text use the plain cmap glyph.
    uint32_t id = style.level >= 2 ? font_.script_glyph(cp, style.level - 1) : font_.glyph(cp);
    // A missing glyph aborts layout through fail with the node's source offset, naming the code
    // point as U+ and at least four hex digits.
    if (!id) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "U+%04X", static_cast<unsigned>(cp));
        fail(pos, std::string("Yazı tipinde bu karakter yok: ") + hex);
    }
    return glyph_id(id, style, color);
}

Box Engine::rule(double w, double h, double d, uint32_t color) {
    Box b;
    b.type = Box::Type::Rule;
    b.w = w;
    b.h = h;
    b.d = d;
    b.color = color;
    return b;
}

// style and color are copies, so a switch changes only the nodes after it in this list and never
// the caller's state; a style switch keeps the cramped flag.
std::vector<Item> Engine::items(const List& list, Style style, uint32_t color) {
    std::vector<Item> out;
    out.reserve(list.size());
    for (const Node& n : list) {
        switch (n.kind) {
        case Kind::StyleSwitch:
            style = {n.level, style.cramped};
            continue;
        case Kind::ColorSwitch:
            color = n.color;
            continue;
        case Kind::Space: {
            Item it;
            it.spacing = false;
            // Spaces are in mu, 1/18 em: 3 mu at an em of 1000 units is about 166.7 units. They
            // are non-spacing items, so pack neither classifies them nor spaces around them.
            it.box.w = n.amount * em(style) / 18;
            it.pos = n.pos;
            out.push_back(std::move(it));
            continue;
        }
        case Kind::Middle: {
            // A \middle delimiter is a placeholder of class Ord with an empty box; list or
            // left_right fills it in once the list's size is known.
            Item it;
            it.middle = true;
            it.cls = Class::Ord;
            it.cp = n.cp;
            it.pos = n.pos;
            out.push_back(std::move(it));
            continue;
        }
        default:
            break;
        }
        Item it = atom(n, style, color);
        out.push_back(std::move(it));
    }
    return out;
}

// Two passes. prev is -1 when no atom precedes, -2 when lead_ord pretends an ordinary atom does,
// else the index of the last spacing item.
Box Engine::pack(std::vector<Item>& items, Style style, bool lead_ord) {
    // A binary operator with nothing to operate on becomes ordinary (TeX's rules 5 and 6).
    int prev = lead_ord ? -2 : -1;
    for (size_t k = 0; k < items.size(); ++k) {
        Item& it = items[k];
        if (!it.spacing) continue;
        if (it.cls == Class::Bin) {
            // With no real predecessor the class defaults to Open, but a lead_ord start counts as
            // Ord, so "&= -b" in an aligned row keeps '-' binary while a leading '-' elsewhere
            // becomes ordinary.
            Class p = prev >= 0 ? items[prev].cls : Class::Open;
            if (prev == -2) p = Class::Ord;
            if (prev == -1 || p == Class::Bin || p == Class::Op || p == Class::Rel ||
                p == Class::Open || p == Class::Punct)
                it.cls = Class::Ord;
        } else if ((it.cls == Class::Rel || it.cls == Class::Close || it.cls == Class::Punct) &&
                   prev >= 0 && items[prev].cls == Class::Bin) {
            // A relation, closing or punctuation atom demotes a binary operator just before it, so
            // "a+=b" spaces '+' as ordinary.
            items[prev].cls = Class::Ord;
        }
        prev = static_cast<int>(k);
    }
    // A binary operator at the end of the list has no right operand either.
    if (prev >= 0 && items[prev].cls == Class::Bin) items[prev].cls = Class::Ord;

    Box out;
    double mu = em(style) / 18;
    // Spacing uses the classes after the first pass; explicit spaces do not reset last, so "a\,b"
    // gets the thin space plus whatever the Ord–Ord rule gives.
    int last = lead_ord ? -2 : -1;
    for (size_t k = 0; k < items.size(); ++k) {
        Item& it = items[k];
        if (it.spacing) {
            if (last != -1) {
                Class left = last == -2 ? Class::Ord : items[last].cls;
                out.w += atom_space(left, it.cls, style.script()) * mu;
            }
            last = static_cast<int>(k);
        }
        out.h = std::max(out.h, it.box.h);
        out.d = std::max(out.d, it.box.d);
        double w = it.box.w;
        // The packed box reports the italic correction of its last item, including a trailing
        // space's zero.
        out.italic = it.box.italic;
        out.add(out.w, 0, std::move(it.box));
        out.w += w;
    }
    return out;
}

// Outside \left…\right a \middle has no list to size against, so it becomes the glyph of its code
// point, or of '.' when it has none, at normal size.
Box Engine::list(const List& list, Style style, uint32_t color, bool lead_ord) {
    std::vector<Item> its = items(list, style, color);
    for (Item& it : its)
        if (it.middle) it.box = glyph(it.cp ? it.cp : '.', style, color, it.pos);
    Box b = pack(its, style, lead_ord);
    // A list of one glyph keeps its italic correction for scripts; a longer list does not
    // expose it (TeX treats a sub-formula as a box).
    if (its.size() != 1) b.italic = 0;
    return b;
}

// The class comes from the node; scripts builds its whole Item, so its return bypasses the shared
// tail.
Item Engine::atom(const Node& n, Style style, uint32_t color) {
    Item it;
    it.cls = n.cls;
    it.pos = n.pos;
    switch (n.kind) {
    case Kind::Symbol: {
        it.box = glyph(n.cp, style, color, n.pos);
        it.symbol = true;
        // The math italic letters carry their italic correction into the width (TeX's
        // rule 17); subscripts move back by it.
        it.box.w += it.box.italic;
        break;
    }
    case Kind::BigOp:
        it.box = big_op(n, style, color);
        break;
    case Kind::OpName:
        it.box = op_name(n, style, color);
        break;
    case Kind::Group:
        it.box = list(n.parts[0], style, color);
        break;
    case Kind::Scripts:
        return scripts(n, style, color);
    case Kind::Frac:
        it.box = fraction(n, style, color);
        break;
    case Kind::Sqrt:
        it.box = radical(n, style, color);
        break;
    case Kind::LeftRight:
        it.box = left_right(n, style, color);
        break;
    case Kind::Delim: {
        // The index is clamped to 1–4, so kSizes[0] is never read; e.g. level 2 at an em of 1000
        // asks for 1.8 × 1000 × 0.901 ≈ 1621.8 units.
        static constexpr double kSizes[] = {0, 1.2, 1.8, 2.4, 3.0};
        // Like TeX's \big: a delimiter that covers 90.1% of the nominal size.
        double size = kSizes[std::clamp(n.level, 1, 4)] * em(style) * 0.901;
        it.box =
            n.cp ? delimiter(n.cp, size, style, color, n.pos) : rule(0.12 * em(style), 0, 0, color);
        // A delimiter with no code point keeps the 0.12 em width of the rule but is retyped as a
        // list box, so it takes room without drawing.
        if (!n.cp) it.box.type = Box::Type::List;
        break;
    }
    case Kind::Accent:
        it.box = accent(n, style, color);
        break;
    case Kind::OverUnder:
        it.box = over_under(n, style, color);
        break;
    case Kind::Stack: {
        Box base = list(n.parts[0], style, color);
        // flag puts the small list above the base in superscript style, otherwise below in
        // subscript style, both through limits with no italic shift.
        Box small = list(n.parts[1], n.flag ? style.sup() : style.sub(), color);
        it.box = n.flag ? limits(std::move(base), &small, nullptr, 0, style)
                        : limits(std::move(base), nullptr, &small, 0, style);
        break;
    }
    case Kind::Text:
        it.box = text(n, style, color);
        break;
    case Kind::Array:
        it.box = array(n, style, color);
        break;
    case Kind::Color:
        it.box = list(n.parts[0], style, n.color);
        break;
    case Kind::Boxed: {
        Box body = list(n.parts[0], style, color);
        // Padding 0.3 em and frame thickness 0.04 em; at an em of 1000 a 500-unit body gives a 500
        // + 2 × 340 = 1180 unit box. The body sits inset by pad plus thickness.
        double pad = 0.3 * em(style), t = 0.04 * em(style);
        Box b;
        b.w = body.w + 2 * (pad + t);
        b.h = body.h + pad + t;
        b.d = body.d + pad + t;
        b.add(0, -b.h, rule(b.w, t, 0, color));
        b.add(0, b.d - t, rule(b.w, t, 0, color));
        b.add(0, -b.h, rule(t, b.h + b.d, 0, color));
        b.add(b.w - t, -b.h, rule(t, b.h + b.d, 0, color));
        b.add(pad + t, 0, std::move(body));
        it.box = std::move(b);
        break;
    }
    case Kind::Cancel: {
        Box body = list(n.parts[0], style, color);
        Box b;
        b.w = body.w;
        b.h = body.h;
        b.d = body.d;
        double t = c(HB_OT_MATH_CONSTANT_FRACTION_RULE_THICKNESS, style);
        for (int dir = 0; dir < 2; ++dir) {
            // Level 0 keeps only the rising stroke (dir 0), level 1 only the falling one (dir 1);
            // any other level draws both. Each stroke spans the body's full box with the rule
            // thickness as line width.
            if ((n.level == 0 && dir == 1) || (n.level == 1 && dir == 0)) continue;
            Box s;
            s.type = Box::Type::Stroke;
            s.glyph = dir;
            s.scale = t;
            s.w = body.w;
            s.h = body.h;
            s.d = body.d;
            s.color = color;
            b.add(0, 0, std::move(s));
        }
        // The body becomes the first child, ahead of the strokes.
        b.kids.insert(b.kids.begin(), Box::Child{0, 0, std::move(body)});
        it.box = std::move(b);
        break;
    }
    case Kind::Phantom: {
        // Only the body's dimensions are kept; the box has no children, so nothing is drawn.
        Box body = list(n.parts[0], style, color);
        it.box.w = body.w;
        it.box.h = body.h;
        it.box.d = body.d;
        break;
    }
    default:
        break;
    }
    return it;
}

// In display style the vertical variants are walked in order and the first whose scaled advance
// reaches DisplayOperatorMinHeight wins; if none does, the last one tried stays, and with no
// variants the base glyph stays.
Box Engine::big_op(const Node& n, Style style, uint32_t color) {
    Box g = glyph(n.cp, style, color, n.pos);
    if (style.level == 0) {
        // Display operators take the first variant tall enough.
        double min_h = c(HB_OT_MATH_CONSTANT_DISPLAY_OPERATOR_MIN_HEIGHT, style);
        for (const font::Variant& v : font_.variants(g.glyph, true)) {
            g = glyph_id(v.glyph, style, color);
            if (v.advance * scale(style) >= min_h) break;
        }
    }
    // Centre on the axis.
    double shift = (g.h - g.d) / 2 - axis(style);
    double italic = g.italic;
    Box out = shifted(std::move(g), 0, shift);
    out.italic = italic;
    return out;
}

Box Engine::op_name(const Node& n, Style style, uint32_t color) {
    std::vector<Box> glyphs;
    for (char32_t ch : n.text) {
        if (ch == ' ') {
            Box sp;
            // A space inside an operator name is a third of an em.
            sp.w = em(style) / 3;
            glyphs.push_back(sp);
            continue;
        }
        glyphs.push_back(glyph(ch, style, color, n.pos));
    }
    Box b = hbox(std::move(glyphs));
    b.italic = 0;
    return b;
}

Box Engine::text(const Node& n, Style style, uint32_t color) {
    // For text nodes the level field carries the alphabet; characters other than Roman are mapped
    // to their styled code points before lookup.
    auto alphabet = static_cast<parse::Alphabet>(n.level);
    std::vector<Box> glyphs;
    glyphs.reserve(n.text.size());
    for (char32_t ch : n.text) {
        // Ordinary and no-break spaces become 0.333 em boxes instead of glyph lookups.
        if (ch == ' ' || ch == 0xA0) {
            Box sp;
            sp.w = em(style) * 0.333;
            glyphs.push_back(sp);
            continue;
        }
        char32_t cp = alphabet == parse::Alphabet::Roman ? ch : parse::styled(ch, alphabet);
        glyphs.push_back(glyph(cp, style, color, n.pos));
    }
    return hbox(std::move(glyphs));
}

Box Engine::fraction(const Node& n, Style style, uint32_t color) {
    // A non-negative node style forces the level (as for a display-style fraction in text) while
    // keeping the cramped flag.
    if (n.style >= 0) style = {n.style, style.cramped};
    const bool display = style.level == 0;
    Box num = list(n.parts[0], style.num(), color);
    Box den = list(n.parts[1], style.den(), color);
    double ax = axis(style);
    double up, down;
    double t = n.flag ? c(HB_OT_MATH_CONSTANT_FRACTION_RULE_THICKNESS, style) : 0;
    if (n.flag) {
        up = c(display ? HB_OT_MATH_CONSTANT_FRACTION_NUMERATOR_DISPLAY_STYLE_SHIFT_UP
                       : HB_OT_MATH_CONSTANT_FRACTION_NUMERATOR_SHIFT_UP,
               style);
        down = c(display ? HB_OT_MATH_CONSTANT_FRACTION_DENOMINATOR_DISPLAY_STYLE_SHIFT_DOWN
                         : HB_OT_MATH_CONSTANT_FRACTION_DENOMINATOR_SHIFT_DOWN,
                 style);
        double gap_num = c(display ? HB_OT_MATH_CONSTANT_FRACTION_NUM_DISPLAY_STYLE_GAP_MIN
                                   : HB_OT_MATH_CONSTANT_FRACTION_NUMERATOR_GAP_MIN,
                           style);
        double gap_den = c(display ? HB_OT_MATH_CONSTANT_FRACTION_DENOM_DISPLAY_STYLE_GAP_MIN
                                   : HB_OT_MATH_CONSTANT_FRACTION_DENOMINATOR_GAP_MIN,
                           style);
        // The numerator's bottom must clear the rule's top by the minimum gap: axis 250, t 40, gap
        // 30, num.d 100 require a shift of at least 400.
        up = std::max(up, ax + t / 2 + gap_num + num.d);
        down = std::max(down, den.h + gap_den - ax + t / 2);
    } else {
        up = c(display ? HB_OT_MATH_CONSTANT_STACK_TOP_DISPLAY_STYLE_SHIFT_UP
                       : HB_OT_MATH_CONSTANT_STACK_TOP_SHIFT_UP,
               style);
        down = c(display ? HB_OT_MATH_CONSTANT_STACK_BOTTOM_DISPLAY_STYLE_SHIFT_DOWN
                         : HB_OT_MATH_CONSTANT_STACK_BOTTOM_SHIFT_DOWN,
                 style);
        double gap = c(display ? HB_OT_MATH_CONSTANT_STACK_DISPLAY_STYLE_GAP_MIN
                               : HB_OT_MATH_CONSTANT_STACK_GAP_MIN,
                       style);
        // have is the clearance between numerator bottom and denominator top; a shortfall is split
        // evenly, e.g. up 400, num.d 50, den.h 300, down 300 give 350, and a 400 minimum adds 25
        // to each shift.
        double have = (up - num.d) - (den.h - down);
        if (have < gap) {
            up += (gap - have) / 2;
            down += (gap - have) / 2;
        }
    }
    // TeX's null delimiter space on both sides.
    double side = 0.12 * em(style);
    double w = std::max(num.w, den.w);
    Box f;
    f.w = w + 2 * side;
    f.h = up + num.h;
    f.d = down + den.d;
    double nw = num.w, dw = den.w;
    // Numerator and denominator are centred in the wider of the two, inside the null delimiter
    // space on each side.
    f.add(side + (w - nw) / 2, -up, std::move(num));
    f.add(side + (w - dw) / 2, down, std::move(den));
    if (n.flag) f.add(side, -(ax + t / 2), rule(w, t, 0, color));
    if (!n.cp) return f;

    // \binom: parentheses of TeX's delim1/delim2 size, or larger if the stack needs it.
    double size = std::max(display ? 2.39 * em(style) : 1.01 * em(style), 0.0);
    // Both delimiters start at the fixed size; the left one alone decides whether both are rebuilt
    // to enclose the stack.
    Box l = delimiter(n.cp, std::max(size, 0.0), style, color, n.pos);
    Box r = delimiter(n.cp2, std::max(size, 0.0), style, color, n.pos);
    if (l.h + l.d < f.h + f.d) {
        l = delimiter_around(n.cp, f.h, f.d, style, color, n.pos);
        r = delimiter_around(n.cp2, f.h, f.d, style, color, n.pos);
    }
    return hbox({std::move(l), std::move(f), std::move(r)});
}

Box Engine::radical(const Node& n, Style style, uint32_t color) {
    // The radicand is set cramped in the current style, as TeX does under a rule.
    Box body = list(n.parts[0], style.crampt(), color);
    double t = c(HB_OT_MATH_CONSTANT_RADICAL_RULE_THICKNESS, style);
    double gap = c(style.level == 0 ? HB_OT_MATH_CONSTANT_RADICAL_DISPLAY_STYLE_VERTICAL_GAP
                                    : HB_OT_MATH_CONSTANT_RADICAL_VERTICAL_GAP,
                   style);
    double extra = c(HB_OT_MATH_CONSTANT_RADICAL_EXTRA_ASCENDER, style);
    double need = body.h + body.d + gap + t;
    // Pick the surd by height, then centre the spare room between the body and the rule.
    uint32_t base = font_.glyph(0x221A);
    if (!base) fail(n.pos, "Yazı tipinde kök işareti yok");
    Box surd = glyph_id(base, style, color);
    // The first vertical variant of √ whose scaled advance covers need is taken; if even the last
    // is short, delimiter builds one of at least that size below.
    for (const font::Variant& v : font_.variants(base, true)) {
        surd = glyph_id(v.glyph, style, color);
        if (v.advance * scale(style) >= need) break;
    }
    if (surd.h + surd.d < need) {
        surd = delimiter(0x221A, need, style, color, n.pos);
    }
    double total = surd.h + surd.d;
    // Half of any extra surd height goes into the gap, so the body sits centred under the rule.
    if (total > need) gap += (total - need) / 2;
    double top = body.h + gap + t; // the rule's top, above the baseline
    // The surd's top meets the rule's top.
    double surd_y = -(top - surd.h);
    Box r;
    double sw = surd.w;
    // sd is how far the surd reaches below the baseline once its top meets the rule's top.
    double sd = total - top;
    double index_w = 0;
    Box out;
    if (!n.parts[1].empty()) {
        // The index is always script-script and cramped, whatever the outer style.
        Box index = list(n.parts[1], {3, true}, color);
        double before = c(HB_OT_MATH_CONSTANT_RADICAL_KERN_BEFORE_DEGREE, style);
        double after = c(HB_OT_MATH_CONSTANT_RADICAL_KERN_AFTER_DEGREE, style);
        double raise =
            font_.constant(HB_OT_MATH_CONSTANT_RADICAL_DEGREE_BOTTOM_RAISE_PERCENT) / 100 * total;
        // The index baseline is raised by the percentage of the surd's total height from the
        // surd's bottom: total 1000, 60 percent and sd 300 give y = −300, 300 units above the
        // baseline.
        double index_base = -(raise - sd); // baseline of the index
        out.h = std::max(out.h, index.h - index_base);
        // Kerns before and after the index are included, and the width it claims never goes below
        // zero.
        index_w = std::max(0.0, before + index.w + after);
        out.add(before, index_base, std::move(index));
    }
    double bw = body.w;
    out.w = index_w + sw + bw;
    // The rule's top plus RadicalExtraAscender sets the height unless the index or body reaches
    // higher.
    out.h = std::max({out.h, top + extra, body.h});
    out.d = std::max(sd, body.d);
    out.add(index_w, surd_y, std::move(surd));
    out.add(index_w + sw, -top, rule(bw, t, 0, color));
    out.add(index_w + sw, 0, std::move(body));
    return out;
}

Box Engine::accent(const Node& n, Style style, uint32_t color) {
    Box base = list(n.parts[0], style.crampt(), color);
    // A lone symbol base uses its top-accent attachment point; any other base uses its centre.
    const bool single = n.parts[0].size() == 1 && n.parts[0][0].kind == Kind::Symbol;
    double base_attach = base.w / 2;
    if (single) {
        uint32_t g = font_.glyph(n.parts[0][0].cp);
        base_attach = font_.metrics(g).top_accent * scale(style);
    }
    // Arrows (U+2190–U+21FF) and stretched accents are centred over the base instead of aligned by
    // attachment points.
    const bool arrow = n.cp >= 0x2190 && n.cp <= 0x21FF;
    Box acc =
        n.flag ? horizontal(n.cp, base.w, style, color, n.pos) : glyph(n.cp, style, color, n.pos);
    double acc_attach = acc.w / 2;
    if (acc.type == Box::Type::Glyph && !arrow && !n.flag)
        acc_attach = font_.metrics(acc.glyph).top_accent * scale(style);
    double y;
    if (arrow) {
        // Arrows sit above the base with a small gap, like an over-bar.
        double gap = c(HB_OT_MATH_CONSTANT_OVERBAR_VERTICAL_GAP, style);
        y = -(base.h + gap + acc.d);
    } else {
        // Accents are drawn for a base of x-height; lift them by the rest.
        double limit = c(HB_OT_MATH_CONSTANT_ACCENT_BASE_HEIGHT, style);
        // A base no taller than AccentBaseHeight leaves the accent at y=0; a taller one lifts it
        // by the excess, e.g. limit 450 and base height 700 give y = −250.
        y = -(base.h - std::min(base.h, limit));
    }
    double x = (n.flag || arrow) ? (base.w - acc.w) / 2 : base_attach - acc_attach;
    Box out;
    // The result keeps the base's width and depth even when the accent is wider.
    out.w = base.w;
    out.h = std::max(base.h, acc.h - y);
    out.d = base.d;
    out.italic = base.italic;
    out.add(0, 0, std::move(base));
    out.add(x, y, std::move(acc));
    return out;
}

Box Engine::over_under(const Node& n, Style style, uint32_t color) {
    // A code point of 0 means a plain bar: flag puts it above a cramped base, otherwise below the
    // base in its own style.
    Box base = list(n.parts[0], n.flag ? style.crampt() : style, color);
    Box out;
    out.w = base.w;
    if (n.cp == 0) {
        if (n.flag) {
            double gap = c(HB_OT_MATH_CONSTANT_OVERBAR_VERTICAL_GAP, style);
            double t = c(HB_OT_MATH_CONSTANT_OVERBAR_RULE_THICKNESS, style);
            double extra = c(HB_OT_MATH_CONSTANT_OVERBAR_EXTRA_ASCENDER, style);
            // The over-bar's height includes the gap, rule thickness and extra ascender; the
            // under-bar adds the same to the depth.
            out.h = base.h + gap + t + extra;
            out.d = base.d;
            out.add(0, -(base.h + gap + t), rule(base.w, t, 0, color));
        } else {
            double gap = c(HB_OT_MATH_CONSTANT_UNDERBAR_VERTICAL_GAP, style);
            double t = c(HB_OT_MATH_CONSTANT_UNDERBAR_RULE_THICKNESS, style);
            double extra = c(HB_OT_MATH_CONSTANT_UNDERBAR_EXTRA_DESCENDER, style);
            out.h = base.h;
            out.d = base.d + gap + t + extra;
            out.add(0, base.d + gap, rule(base.w, t, 0, color));
        }
        out.add(0, 0, std::move(base));
        return out;
    }
    // Otherwise a brace or similar glyph is stretched to the base's width and set 0.1 em away from
    // it.
    Box brace = horizontal(n.cp, base.w, style, color, n.pos);
    double gap = 0.1 * em(style);
    double x = (base.w - brace.w) / 2;
    // A brace wider than the base widens the box and the base is centred under it.
    if (x < 0) {
        out.w = brace.w;
        x = 0;
    }
    double bx = (out.w - base.w) / 2;
    if (n.flag) {
        double y = -(base.h + gap + brace.d);
        out.h = brace.h - y;
        out.d = base.d;
        out.add(x, y, std::move(brace));
    } else {
        double y = base.d + gap + brace.h;
        out.h = base.h;
        out.d = y + brace.d;
        out.add(x, y, std::move(brace));
    }
    out.add(bx, 0, std::move(base));
    return out;
}

Box Engine::left_right(const Node& n, Style style, uint32_t color) {
    std::vector<Item> its = items(n.parts[0], style, color);
    // Height and depth are measured over every item except \middle placeholders, whose boxes are
    // still empty.
    double h = 0, d = 0;
    for (const Item& it : its) {
        if (it.middle) continue;
        h = std::max(h, it.box.h);
        d = std::max(d, it.box.d);
    }
    auto delim = [&](char32_t cp, std::size_t pos) {
        // A side with no code point becomes the 0.12 em null delimiter space.
        if (!cp) {
            Box null;
            null.w = 0.12 * em(style);
            return null;
        }
        return delimiter_around(cp, h, d, style, color, pos);
    };
    for (Item& it : its)
        if (it.middle) it.box = delim(it.cp, it.pos);
    Box body = pack(its, style);
    Box l = delim(n.cp, n.pos);
    Box r = delim(n.cp2, n.pos);
    // The delimiters act as an opening and a closing atom around the body.
    Box out = hbox({std::move(l), std::move(body), std::move(r)});
    return out;
}

// One Engine per call; display selects level 0, otherwise text level 1, never cramped, in the
// colour that follows the palette.
Box lay_out(const parse::List& list, const font::Font& font, bool display) {
    Engine engine(font);
    return engine.list(list, {display ? 0 : 1, false}, kTextColor);
}

} // namespace math::layout
