// Places a fishbone: the problem's head at the right end of the spine, categories on
// alternate sides as slanted bones, each cause on a row of its own beside its bone. A
// cause's own causes sit on the rows further from the spine and lean onto its line; the
// nearer a row is to its parent, the further left it meets it, so no line crosses a text.
#include "common/text.h"
#include "ishikawa/model.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace mermaid::ishikawa {
namespace {

constexpr double kSlant = 0.22; // horizontal run of a bone per unit of height
constexpr double kWrap = 150;   // cause texts wrap at this width
constexpr double kRowGap = 8;
constexpr double kSpineClear = 26; // between the spine and the nearest row
constexpr double kArrow = 14;      // room for an arrow before the line it points at
constexpr double kMargin = 24;     // between neighbouring categories

struct Row {
    const Cause* cause = nullptr;
    size_t parent = 0;           // row index, or npos for a cause on the bone
    size_t index = 0, count = 0; // among its siblings
    double h = 0, u = 0;         // height; distance of its centre from the spine
    std::vector<std::string> lines;
    double text_w = 0;
    svg::Point stem_a, stem_b; // in the bone's frame: x from the bone's foot, y = u
    double left = 0;           // leftmost x of its text
};

constexpr size_t npos = static_cast<size_t>(-1);

// The rows of one cause and everything under it, each parent before its causes.
void collect(const Cause& c, size_t parent, size_t index, size_t count, std::vector<Row>& rows,
             double fs) {
    Row r;
    r.cause = &c;
    r.parent = parent; // for now the parent's position in the order of creation
    r.index = index;
    r.count = count;
    if (!c.gap) {
        text::Block b = text::block(c.text, fs, kWrap);
        r.lines = std::move(b.lines);
        r.text_w = b.width;
        r.h = std::max(b.height, text::line_height(fs)) + kRowGap;
    } else {
        r.h = text::line_height(fs) + kRowGap;
    }
    size_t me = rows.size();
    rows.push_back(std::move(r));
    for (size_t k = 0; k < c.causes.size(); ++k)
        collect(c.causes[k], me, k, c.causes.size(), rows, fs);
}

struct Bone {
    std::vector<Row> rows;
    double length = 0; // from the spine to the box's near edge
    double extent = 0; // how far texts reach left of the bone, at the same height
    Box box;
};

Bone bone_of(const Cause& category, double fs, size_t color, bool above) {
    Bone b;
    // Rows nearest the spine first: the causes in reading order away from the spine, each
    // followed by its own causes.
    // Rows are made parent first; then ordered by distance from the spine, nearest first.
    // Above the spine that is the reverse of reading order (a cause's own causes above it,
    // the first cause nearest the box); below it, reading order (causes under their cause).
    std::vector<Row> made;
    for (size_t k = 0; k < category.causes.size(); ++k)
        collect(category.causes[k], npos, k, category.causes.size(), made, fs);
    std::vector<size_t> order; // made-index per position
    std::function<void(size_t)> visit = [&](size_t i) {
        // Children of made[i] are the rows after it whose parent is i.
        std::vector<size_t> kids;
        for (size_t j = i + 1; j < made.size(); ++j)
            if (made[j].parent == i) kids.push_back(j);
        if (above) {
            for (size_t j : kids)
                visit(j);
            order.push_back(i);
        } else {
            order.push_back(i);
            for (size_t j : kids)
                visit(j);
        }
    };
    for (size_t i = 0; i < made.size(); ++i)
        if (made[i].parent == npos) visit(i);
    if (above) std::reverse(order.begin(), order.end());
    std::vector<size_t> position(made.size());
    for (size_t p = 0; p < order.size(); ++p)
        position[order[p]] = p;
    for (size_t i : order) {
        Row r = made[i];
        if (r.parent != npos) r.parent = position[r.parent];
        b.rows.push_back(std::move(r));
    }
    double u = kSpineClear;
    for (Row& r : b.rows) {
        r.u = u + r.h / 2;
        u += r.h;
    }
    b.length = u + 10;
    auto bone_x = [](double uu) { return -uu * kSlant; };
    for (Row& r : b.rows) {
        svg::Point meet;
        if (r.parent == npos) {
            meet = {bone_x(r.u), r.u};
        } else {
            // Along the parent's line; the nearer sibling meets further from the bone.
            const Row& p = b.rows[r.parent];
            // Above the spine the first sibling is the farthest out, below it the nearest.
            double rank =
                above ? static_cast<double>(r.count - r.index) : static_cast<double>(r.index + 1);
            double t = rank / static_cast<double>(r.count + 1);
            meet = {p.stem_a.x + (p.stem_b.x - p.stem_a.x) * t,
                    p.stem_a.y + (p.stem_b.y - p.stem_a.y) * t};
        }
        // A cause with causes of its own gets a line long enough for them to meet it apart.
        double end = meet.x - kArrow - std::abs(r.u - meet.y) * 0.3 -
                     22.0 * static_cast<double>(r.cause->causes.size());
        if (r.parent != npos) {
            // The line from this text down to a slanted parent line passes the parent's row;
            // it must pass right of the parent's text there.
            const Row& p = b.rows[r.parent];
            double span = r.u - meet.y;
            if (span > 1 && p.u > meet.y) {
                double frac = (r.u - p.u) / span;
                double lowest = (p.stem_a.x + 2 - meet.x * frac) / (1 - frac);
                end = std::min(std::max(end, lowest - 4), meet.x - kArrow);
            }
        }
        r.stem_a = {end + 4, r.u};
        r.stem_b = meet;
        r.left = end - r.text_w;
        b.extent = std::max(b.extent, bone_x(r.u) - r.left);
    }
    text::Block name = text::block(category.gap ? "" : category.text, fs, 160, true);
    b.box.w = std::max(60.0, name.width + 24);
    b.box.h = std::max(text::line_height(fs), name.height) + 10;
    b.box.lines = std::move(name.lines);
    b.box.color = color;
    return b;
}

} // namespace

std::unique_ptr<Layout> Fishbone::layout(const LayoutConfig& config, const Theme& theme) const {
    auto l = std::make_unique<FishboneLayout>();
    const double pad = config.diagram_padding;
    const double fs = theme.font_size;
    l->font_size = fs;
    l->title_font_size = theme.title_font_size;
    l->title = title;

    std::vector<Bone> bones;
    for (size_t k = 0; k < categories.size(); ++k)
        bones.push_back(bone_of(categories[k], fs, k, k % 2 == 0));
    double top_len = 0, bottom_len = 0, top_box = 0, bottom_box = 0;
    for (size_t k = 0; k < bones.size(); ++k) {
        (k % 2 ? bottom_len : top_len) = std::max(k % 2 ? bottom_len : top_len, bones[k].length);
        (k % 2 ? bottom_box : top_box) = std::max(k % 2 ? bottom_box : top_box, bones[k].box.h);
    }
    // Every bone on a side reaches the same height, so the boxes line up.
    for (size_t k = 0; k < bones.size(); ++k)
        bones[k].length = k % 2 ? bottom_len : top_len;

    // Feet on the spine, from the head leftwards, each side on its own.
    text::Block problem_block = text::block(problem, fs, 140, true);
    l->head.w = problem_block.width + 44;
    l->head.h = std::max(64.0, problem_block.height + 24);
    l->head.lines = std::move(problem_block.lines);
    std::vector<double> foot(bones.size());
    for (int side = 0; side < 2; ++side) {
        double x = -kMargin;
        const Bone* prev = nullptr;
        for (size_t k = side; k < bones.size(); k += 2) {
            const Bone& b = bones[k];
            if (prev) {
                double by_text = x - prev->extent - kMargin;
                double by_box = x - prev->box.w / 2 - b.box.w / 2 - kMargin;
                x = std::min(by_text, by_box);
            }
            foot[k] = x;
            prev = &b;
        }
    }

    // Vertical placement; the spine is at y = 0 for now.
    double title_h = title.empty() ? 0 : text::line_height(l->title_font_size) + 10;
    double spine = 0;
    double min_x = 0;
    for (size_t k = 0; k < bones.size(); ++k) {
        Bone& b = bones[k];
        double dir = k % 2 ? 1 : -1; // up for the first, third, ... category
        auto at = [&](svg::Point p) { return svg::Point{foot[k] + p.x, spine + dir * p.y}; };
        svg::Point top = at({-b.length * kSlant, b.length});
        l->segments.push_back({top, at({0, 0}), true, 2});
        Box box = b.box;
        box.x = top.x - box.w / 2;
        box.y = dir < 0 ? top.y - box.h : top.y;
        min_x = std::min(min_x, box.x);
        l->categories.push_back(std::move(box));
        for (const Row& r : b.rows) {
            min_x = std::min(min_x, foot[k] + r.left);
            if (r.cause->gap) continue;
            l->segments.push_back({at(r.stem_a), at(r.stem_b), true, 1.2});
            Label label;
            label.x = foot[k] + r.stem_a.x - 4;
            double lh = text::line_height(fs);
            label.y = spine + dir * r.u - (r.lines.size() - 1) * lh / 2;
            label.lines = r.lines;
            l->labels.push_back(std::move(label));
        }
    }
    min_x = std::min(min_x, -2 * kMargin);

    // Move everything into the picture.
    double dx = pad - min_x + 10;
    double dy = pad + title_h + top_len + (categories.empty() ? l->head.h / 2 : top_box);
    dy = std::max(dy, pad + title_h + l->head.h / 2);
    auto move = [&](svg::Point& p) {
        p.x += dx;
        p.y += dy;
    };
    for (Segment& s : l->segments) {
        move(s.a);
        move(s.b);
    }
    for (Box& b : l->categories) {
        b.x += dx;
        b.y += dy;
    }
    for (Label& lb : l->labels) {
        lb.x += dx;
        lb.y += dy;
    }
    double spine_y = spine + dy;
    l->head.x = dx + 2;
    l->head.y = spine_y - l->head.h / 2;
    l->segments.insert(l->segments.begin(),
                       Segment{{pad, spine_y}, {l->head.x, spine_y}, false, 2.5});
    if (!title.empty())
        l->title_y = pad + text::line_height(l->title_font_size) / 2 +
                     text::baseline_offset(l->title_font_size);
    double bottom =
        spine_y + std::max(l->head.h / 2, categories.size() > 1 ? bottom_len + bottom_box : 0.0);
    l->w = std::ceil(
        std::max(l->head.x + l->head.w,
                 pad + (title.empty() ? 0 : text::width(title, l->title_font_size, true))) +
        pad);
    l->h = std::ceil(bottom + pad);
    return l;
}

} // namespace mermaid::ishikawa
