// Places a block diagram on its grids. Every group (and the diagram itself) lays its
// children out row by row over its columns, a child taking as many cells as its width
// and moving to the next row when it does not fit. The cells of a group share one width,
// the widest child's, so that columns line up; each row is as tall as its tallest child.
// Blocks fill their cells, except circles, diamonds and block arrows, which keep their
// proportions.
// Links are straight, from outline to outline.
#include "block/model.h"
#include "common/straight_links.h"
#include "common/text.h"
#include "flowchart/shapes.h"

#include <algorithm>
#include <cmath>

namespace mermaid::block {
namespace {

constexpr double kGap = 12;       // between cells
constexpr double kGroupPad = 8;   // inside a group's box
constexpr double kArrowHead = 18; // added per pointing side of a block arrow

// One grid per group, holding row, col and span for each child in the order of the group's
// children; row_h holds one height per row and cell_w is the widest child's width per cell.
struct Grid {
    int columns = 1;
    std::vector<int> row, col, span; // per child
    std::vector<double> row_h;
    double cell_w = 0;
};

// Two passes over the block tree: measure works bottom-up from block 0 to fill size, labels and
// grids, then place works top-down from the boxes those sizes give and writes into the layout's
// placed blocks.
struct Sizer {
    using Size = flowchart::Size;
    const BlockDiagram& d;
    const LayoutConfig& config;
    double fs;
    std::vector<Size> size;          // measured, per block
    std::vector<Grid> grids;         // per block (groups only)
    std::vector<text::Block> labels; // per block
    std::vector<PlacedBlock>* placed;

    // Block arrows, circles, double circles and rhombi keep their measured size and are centred in
    // their cells; every other block stretches to fill its cells.
    bool keeps_shape(const Block& b) const {
        using flowchart::Shape;
        return b.kind == Kind::arrow || (b.kind == Kind::leaf && (b.shape == Shape::circle ||
                                                                  b.shape == Shape::double_circle ||
                                                                  b.shape == Shape::rhombus));
    }

    // Block 0 is the diagram itself, drawn without a box, so it has no padding.
    double pad(size_t i) const { return i == 0 ? 0 : kGroupPad; }
    double title_h(size_t i) const {
        // Only a group with a label gets a title strip: the label's height plus 4.
        return d.blocks[i].kind == Kind::group && !d.blocks[i].label.empty() ? labels[i].height + 4
                                                                             : 0;
    }

    void measure(size_t i) {
        const Block& b = d.blocks[i];
        labels[i] =
            b.kind == Kind::space ? text::Block{} : text::block(b.label, fs, config.wrap_width);
        const text::Block& l = labels[i];
        switch (b.kind) {
        case Kind::space:
            size[i] = {0, 0};
            return;
        case Kind::leaf:
            size[i] = flowchart::shape_size(b.shape, {l.width, l.height}, fs);
            return;
        case Kind::arrow: {
            // An arrow gets its label plus one font size of room on each side; each pointing side
            // adds 18 along its axis and 16 across it, so a right arrow with a 40 by 20 label at
            // size 14 is 86 by 55.6.
            double w = l.width + 2 * fs, h = l.height + 1.4 * fs;
            if (b.arrow.left || b.arrow.right)
                w += kArrowHead * ((b.arrow.left ? 1 : 0) + (b.arrow.right ? 1 : 0)), h += 16;
            if (b.arrow.up || b.arrow.down)
                h += kArrowHead * ((b.arrow.up ? 1 : 0) + (b.arrow.down ? 1 : 0)), w += 16;
            size[i] = {w, h};
            return;
        }
        case Kind::group:
            break;
        }
        Grid& g = grids[i];
        int total = 0;
        for (size_t c : b.children) {
            measure(c);
            total += d.blocks[c].span;
        }
        // Zero columns puts every child in one row, as many columns as the spans add up to: spans
        // 1, 2 and 1 give 4 columns.
        g.columns = b.columns > 0 ? b.columns : std::max(1, total);
        int row = 0, col = 0;
        double cell_w = 0;
        for (size_t c : b.children) {
            // A span is cut to the column count, so a child never runs past the grid's right edge.
            int span = std::min(d.blocks[c].span, g.columns);
            if (col + span > g.columns) {
                ++row;
                col = 0;
            }
            g.row.push_back(row);
            g.col.push_back(col);
            g.span.push_back(span);
            // A new row only ever appears one past the last, so pushing one height is enough to
            // keep row_h indexed by row.
            if (g.row_h.size() <= static_cast<size_t>(row)) g.row_h.push_back(0);
            g.row_h[row] = std::max(g.row_h[row], size[c].height);
            // A child's width is shared over its cells less the gaps between them: a 100-wide
            // child across 2 cells needs cells of (100 - 12) / 2 = 44.
            cell_w = std::max(cell_w, (size[c].width - (span - 1) * kGap) / span);
            col += span;
        }
        for (double& h : g.row_h)
            if (h == 0) h = 2 * fs; // a row of spaces still takes room
        // An empty group still gets one cell two font sizes wide.
        g.cell_w = b.children.empty() ? 2 * fs : cell_w;
        double h = 0;
        for (double r : g.row_h)
            h += r;
        if (!g.row_h.empty()) h += (g.row_h.size() - 1) * kGap;
        double w = g.columns * g.cell_w + (g.columns - 1) * kGap;
        // A label wider than the grid widens the group; place then spreads that extra width over
        // the cells.
        size[i] = {std::max(w, labels[i].width) + 2 * pad(i), h + 2 * pad(i) + title_h(i)};
    }

    void place(size_t i, double x, double y, double w, double h) {
        const Block& b = d.blocks[i];
        PlacedBlock& p = (*placed)[i];
        p.lines = labels[i].lines;
        if (keeps_shape(b)) {
            p.w = size[i].width;
            p.h = size[i].height;
            p.x = x + (w - p.w) / 2;
            p.y = y + (h - p.h) / 2;
        } else {
            p.x = x, p.y = y, p.w = w, p.h = h;
        }
        if (b.kind != Kind::group) return;
        const Grid& g = grids[i];
        double inner_x = x + pad(i), inner_y = y + pad(i) + title_h(i);
        // The cell width is worked out again from the width this group was given, so a group
        // stretched by its parent or by its own label widens every cell evenly.
        double cell_w = (w - 2 * pad(i) - (g.columns - 1) * kGap) / g.columns;
        // A group stretched taller than it needs shares the room out over its rows.
        double natural = size[i].height;
        // For example, a group measured 100 tall but given 130, with 3 rows, adds 10 to each row.
        double extra = g.row_h.empty() ? 0 : std::max(0.0, h - natural) / g.row_h.size();
        // row_y[r] is the top of row r, a running sum of row heights, the shared extra and the
        // gaps.
        std::vector<double> row_y(g.row_h.size() + 1, inner_y);
        for (size_t r = 0; r < g.row_h.size(); ++r)
            row_y[r + 1] = row_y[r] + g.row_h[r] + extra + kGap;
        for (size_t k = 0; k < b.children.size(); ++k) {
            size_t c = b.children[k];
            int span = g.span[k];
            // A child gets the box covering its cells and the gaps between them; it then fills
            // that box or centres itself in it.
            place(c, inner_x + g.col[k] * (cell_w + kGap), row_y[g.row[k]],
                  span * cell_w + (span - 1) * kGap, g.row_h[g.row[k]] + extra);
        }
    }
};

// Tells exit_point whether a point is inside the block: leaves test their shape around the box's
// centre, everything else tests the box.
bool inside(const Block& b, const PlacedBlock& p, Point q) {
    if (b.kind == Kind::leaf)
        return flowchart::shape_contains(b.shape, {p.w, p.h},
                                         {q.x - (p.x + p.w / 2), q.y - (p.y + p.h / 2)});
    return links::in_box(q, p.x, p.y, p.w, p.h);
}

} // namespace

std::unique_ptr<Layout> BlockDiagram::layout(const LayoutConfig& config, const Theme& theme) const {
    auto l = std::make_unique<BlockLayout>();
    const double pad = config.diagram_padding;
    const double fs = theme.font_size;
    l->font_size = fs;
    l->title = title;
    l->blocks = blocks;
    for (Block& b : l->blocks)
        b.style = style_of(b);
    l->placed.resize(blocks.size());
    // placed points into the layout's vector, which was sized just above and is not resized while
    // placing.
    Sizer s{*this, config, fs, {}, {}, {}, &l->placed};
    s.size.resize(blocks.size());
    s.grids.resize(blocks.size());
    s.labels.resize(blocks.size());
    s.measure(0);

    double top = pad;
    const double tfs = theme.title_font_size;
    double title_w = title.empty() ? 0 : text::width(title, tfs, true);
    if (!title.empty()) {
        l->title_y = pad + text::line_height(tfs) / 2 + text::baseline_offset(tfs);
        top += text::line_height(tfs) + 10;
    }
    double content_w = std::max(s.size[0].width, title_w);
    // The diagram is centred under the title when the title is the wider of the two.
    s.place(0, pad + (content_w - s.size[0].width) / 2, top, s.size[0].width, s.size[0].height);

    for (const Link& link : links) {
        auto a = index.find(link.from), b = index.find(link.to);
        // Links to an id that was never indexed, and links from a block to itself, are skipped.
        if (a == index.end() || b == index.end() || a->second == b->second) continue;
        const PlacedBlock& pa = l->placed[a->second];
        const PlacedBlock& pb = l->placed[b->second];
        Point ca{pa.x + pa.w / 2, pa.y + pa.h / 2}, cb{pb.x + pb.w / 2, pb.y + pb.h / 2};
        PlacedLink pl;
        // Each end lies where the line between the two centres leaves that block's outline.
        pl.a = links::exit_point(ca, cb, [&](Point q) { return inside(blocks[a->second], pa, q); });
        pl.b = links::exit_point(cb, ca, [&](Point q) { return inside(blocks[b->second], pb, q); });
        pl.arrow_start = link.arrow_start;
        pl.arrow_end = link.arrow_end;
        pl.stroke = link.stroke;
        if (!link.label.empty()) {
            text::Block t = text::block(link.label, theme.small_font_size, config.wrap_width);
            pl.label = t.lines;
            pl.label_w = t.width;
            pl.label_h = t.height;
        }
        l->links.push_back(std::move(pl));
    }
    // Sizes are rounded up to whole units.
    l->w = std::ceil(content_w + 2 * pad);
    l->h = std::ceil(top + s.size[0].height + pad);
    return l;
}

} // namespace mermaid::block
