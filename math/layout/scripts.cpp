// Sub- and superscripts (TeX's rule 18 with the MATH table's shifts and gaps) and limits
// above and below operators.
#include "layout/engine.h"

#include <algorithm>

namespace math::layout {

Box Engine::limits(Box nucleus, const Box* sup, const Box* sub, double italic, Style style) {
    double w = nucleus.w;
    if (sup) w = std::max(w, sup->w);
    if (sub) w = std::max(w, sub->w);
    Box out;
    out.w = w;
    out.h = nucleus.h;
    out.d = nucleus.d;
    if (sup) {
        double gap = c(HB_OT_MATH_CONSTANT_UPPER_LIMIT_GAP_MIN, style);
        double rise = c(HB_OT_MATH_CONSTANT_UPPER_LIMIT_BASELINE_RISE_MIN, style);
        double y = nucleus.h + std::max(gap + sup->d, rise);
        out.h = y + sup->h;
        out.add((w - sup->w) / 2 + italic / 2, -y, *sup);
    }
    if (sub) {
        double gap = c(HB_OT_MATH_CONSTANT_LOWER_LIMIT_GAP_MIN, style);
        double drop = c(HB_OT_MATH_CONSTANT_LOWER_LIMIT_BASELINE_DROP_MIN, style);
        double y = nucleus.d + std::max(gap + sub->h, drop);
        out.d = y + sub->d;
        out.add((w - sub->w) / 2 - italic / 2, y, *sub);
    }
    double nw = nucleus.w;
    out.add((w - nw) / 2, 0, std::move(nucleus));
    return out;
}

Item Engine::scripts(const Node& n, Style style, uint32_t color) {
    const Node& base = n.parts[0].front();
    Item nuc = atom(base, style, color);
    Box sup, sub;
    if (n.has_sup) sup = list(n.parts[2], style.sup(), color);
    if (n.has_sub) sub = list(n.parts[1], style.sub(), color);

    Item out;
    out.cls = nuc.cls;
    out.pos = n.pos;

    // Operators in display style (and wherever \limits asks) take limits.
    const bool is_op = nuc.cls == Class::Op;
    bool want_limits = base.limits == 1 || (base.limits == 0 && style.level == 0 && base.flag);
    if (base.kind == Kind::OverUnder && base.cp) want_limits = base.limits != 2;
    if (is_op && want_limits) {
        double italic = nuc.box.italic;
        out.box = limits(std::move(nuc.box), n.has_sup ? &sup : nullptr, n.has_sub ? &sub : nullptr,
                         italic, style);
        return out;
    }

    // A lone character takes its scripts at the font's standard shifts; anything larger
    // lets them drop from its own top and bottom.
    Box& b = nuc.box;
    const bool simple = nuc.symbol;
    double u = simple ? 0 : b.h - c(HB_OT_MATH_CONSTANT_SUPERSCRIPT_BASELINE_DROP_MAX, style);
    double v = simple ? 0 : b.d + c(HB_OT_MATH_CONSTANT_SUBSCRIPT_BASELINE_DROP_MIN, style);
    // A letter's width already holds its italic correction and an operator's advance holds
    // its overhang: the superscript goes to the right edge, the subscript moves back under it.
    double italic = nuc.symbol || base.kind == Kind::BigOp ? b.italic : 0;
    double sup_x = b.w;
    double sub_x = b.w - italic;
    if (sub_x < 0) sub_x = 0;
    const double after = c(HB_OT_MATH_CONSTANT_SPACE_AFTER_SCRIPT, style);

    if (n.has_sup) {
        double shift = c(style.cramped ? HB_OT_MATH_CONSTANT_SUPERSCRIPT_SHIFT_UP_CRAMPED
                                       : HB_OT_MATH_CONSTANT_SUPERSCRIPT_SHIFT_UP,
                         style);
        u = std::max({u, shift, sup.d + c(HB_OT_MATH_CONSTANT_SUPERSCRIPT_BOTTOM_MIN, style)});
    }
    if (n.has_sub && !n.has_sup) {
        v = std::max({v, c(HB_OT_MATH_CONSTANT_SUBSCRIPT_SHIFT_DOWN, style),
                      sub.h - c(HB_OT_MATH_CONSTANT_SUBSCRIPT_TOP_MAX, style)});
    }
    if (n.has_sub && n.has_sup) {
        v = std::max(v, c(HB_OT_MATH_CONSTANT_SUBSCRIPT_SHIFT_DOWN, style));
        double gap = (u - sup.d) - (sub.h - v);
        double min_gap = c(HB_OT_MATH_CONSTANT_SUB_SUPERSCRIPT_GAP_MIN, style);
        if (gap < min_gap) {
            v += min_gap - gap;
            // Raise the superscript's bottom up to its limit, lowering the subscript less.
            double psi =
                c(HB_OT_MATH_CONSTANT_SUPERSCRIPT_BOTTOM_MAX_WITH_SUBSCRIPT, style) - (u - sup.d);
            if (psi > 0) {
                u += psi;
                v -= psi;
            }
        }
    }

    Box box;
    box.h = b.h;
    box.d = b.d;
    box.w = b.w;
    double right = b.w;
    if (n.has_sup) {
        box.h = std::max(box.h, u + sup.h);
        right = std::max(right, sup_x + sup.w);
    }
    if (n.has_sub) {
        box.d = std::max(box.d, v + sub.d);
        right = std::max(right, sub_x + sub.w);
    }
    box.w = right + after;
    box.add(0, 0, std::move(b));
    if (n.has_sup) box.add(sup_x, -u, std::move(sup));
    if (n.has_sub) box.add(sub_x, v, std::move(sub));
    out.box = std::move(box);
    return out;
}

} // namespace math::layout
