// Environments: matrices, cases, aligned and gathered equations, arrays.
#include "layout/engine.h"

#include <algorithm>

namespace math::layout {

using parse::ArrayKind;

Box Engine::array(const Node& n, Style style, uint32_t color) {
    const bool equations = n.array == ArrayKind::Aligned || n.array == ArrayKind::Gathered;
    Style cell_style = style.level >= 2 ? style : Style{equations ? 0 : 1, false};
    const double e = em(style);

    // Column alignment and rules.
    std::vector<char> align(n.cols, 'c');
    std::vector<int> rules_before(n.cols + 1, 0);
    if (n.array == ArrayKind::Array) {
        int col = 0;
        for (char ch : n.columns) {
            if (ch == '|') {
                if (col <= n.cols) rules_before[col]++;
            } else if (col < n.cols) {
                align[col++] = ch;
            } else {
                ++col;
            }
        }
    }
    for (int k = 0; k < n.cols; ++k) {
        if (n.array == ArrayKind::Cases) align[k] = 'l';
        if (n.array == ArrayKind::Aligned) align[k] = k % 2 == 0 ? 'r' : 'l';
    }

    // Cells.
    std::vector<Box> cells;
    cells.reserve(n.parts.size());
    std::vector<double> col_w(n.cols, 0), row_h(n.rows, 0), row_d(n.rows, 0);
    // Rows are at least a strut tall (12pt on a 10pt font); cases stretch that by 1.2.
    const double stretch = n.array == ArrayKind::Cases ? 1.2 : 1.0;
    const double strut_h = 0.7 * 1.2 * stretch * e, strut_d = 0.3 * 1.2 * stretch * e;
    for (int r = 0; r < n.rows; ++r)
        for (int k = 0; k < n.cols; ++k) {
            const List& src = n.parts[r * n.cols + k];
            // The right-hand side of an aligned pair starts after an invisible ordinary
            // atom, so "&= b" spaces its relation as "a = b" does.
            bool lead = n.array == ArrayKind::Aligned && k % 2 == 1;
            Box b = list(src, cell_style, color, lead && !src.empty());
            col_w[k] = std::max(col_w[k], b.w);
            row_h[r] = std::max({row_h[r], b.h, strut_h});
            row_d[r] = std::max({row_d[r], b.d, strut_d});
            cells.push_back(std::move(b));
        }

    // Space between columns.
    auto gap_after = [&](int k) {
        switch (n.array) {
        case ArrayKind::Aligned:
            return k % 2 == 0 ? 0.0 : 2 * e;
        case ArrayKind::Cases:
            return 1.0 * e;
        default:
            return 1.0 * e;
        }
    };
    const double row_gap = equations ? 0.3 * e : 0;
    std::vector<double> col_x(n.cols, 0);
    double x = n.array == ArrayKind::Array ? 0.5 * e : 0;
    for (int k = 0; k < n.cols; ++k) {
        col_x[k] = x;
        x += col_w[k] + (k + 1 < n.cols ? gap_after(k) : 0);
    }
    double width = x + (n.array == ArrayKind::Array ? 0.5 * e : 0);

    double total = 0;
    for (int r = 0; r < n.rows; ++r)
        total += row_h[r] + row_d[r] + (r ? row_gap : 0);
    // Centre the block on the axis.
    double top = total / 2 + axis(style);
    Box grid;
    grid.w = width;
    grid.h = top;
    grid.d = total - top;
    double y = -top;
    for (int r = 0; r < n.rows; ++r) {
        if (r) y += row_gap;
        y += row_h[r];
        for (int k = 0; k < n.cols; ++k) {
            Box& b = cells[r * n.cols + k];
            double slack = col_w[k] - b.w;
            double cx = col_x[k] + (align[k] == 'l' ? 0 : align[k] == 'r' ? slack : slack / 2);
            grid.add(cx, y, std::move(b));
        }
        y += row_d[r];
    }
    // Vertical rules in the middle of the gaps (and at the outer edges).
    double t = c(HB_OT_MATH_CONSTANT_FRACTION_RULE_THICKNESS, style);
    for (int k = 0; k <= n.cols; ++k) {
        for (int m = 0; m < rules_before[k]; ++m) {
            double rx;
            if (k == 0)
                rx = 0;
            else if (k == n.cols)
                rx = width - t;
            else
                rx = (col_x[k - 1] + col_w[k - 1] + col_x[k]) / 2 - t / 2;
            rx += (k == n.cols ? -1 : 1) * m * 3 * t;
            grid.add(rx, -top, rule(t, total, 0, color));
        }
    }

    if (!n.cp && !n.cp2) return grid;
    // Delimited matrices and cases sit right against their delimiters, as amsmath sets them;
    // TeX's null delimiter space stands in for a missing side.
    auto side = [&](char32_t cp) {
        if (!cp) {
            Box null;
            null.w = 0.12 * e;
            return null;
        }
        return delimiter_around(cp, grid.h, grid.d, style, color, n.pos);
    };
    Box l = side(n.cp), r = side(n.cp2);
    return hbox({std::move(l), std::move(grid), std::move(r)});
}

} // namespace math::layout
