// Lays out a treemap with the squarified algorithm: children sorted by value fill their
// parent's inner area in rows along its shorter side, each row chosen to keep the boxes
// as close to square as it can. Sections keep a header band for their name and total.
// Every top-level group has a colour of the chart list; deeper boxes take lighter or
// darker shades of it, and text takes the colour that reads on its box.
#include "common/chart.h"
#include "common/text.h"
#include "treemap/model.h"

#include <algorithm>
#include <cmath>

namespace mermaid::treemap {
namespace {

constexpr double kWidth = 800;
constexpr double kHeight = 480;
constexpr double kHeader = 26;   // a section's band for its name and total
constexpr double kInset = 6;     // between a section's border and its children
constexpr double kGap = 3;       // between sibling boxes
constexpr double kMaxLabel = 28; // leaf names shrink from this size to fit
constexpr double kMinLabel = 9;
constexpr double kTitleGap = 10;

struct Rect {
    double x = 0, y = 0, w = 0, h = 0;
};

// The text itself if it fits in max_width at this size, else as much as fits followed by
// an ellipsis, or nothing when not even that fits.
std::string fit(const std::string& s, double size, double max_width, bool bold = false) {
    if (text::width(s, size, bold) <= max_width) return s;
    const std::string ellipsis = "\xE2\x80\xA6";
    std::string out;
    for (size_t i = 0; i < s.size();) {
        size_t j = i;
        text::next_code_point(s, j);
        std::string next = out + s.substr(i, j - i);
        if (text::width(next + ellipsis, size, bold) > max_width) break;
        out = std::move(next);
        i = j;
    }
    return out.empty() ? "" : out + ellipsis;
}

struct Placer {
    const Treemap& map;
    const Theme& theme;
    TreemapLayout& out;
    std::vector<int> group_of; // per node: its colour group, -1 for the neutral frame

    // Squarified rows: lays `items` (sorted by value, largest first, all positive) into r.
    void squarify(const std::vector<int>& items, Rect r, double total, int depth) {
        size_t start = 0;
        while (start < items.size() && total > 0 && r.w > 0 && r.h > 0) {
            const double scale = r.w * r.h / total; // area per unit of value
            const double side = std::min(r.w, r.h);
            // The worst aspect ratio in a row of areas summing to `sum` along `side`.
            auto worst = [&](double sum, double biggest, double smallest) {
                double s = sum * scale, w2 = side * side;
                return std::max(w2 * biggest * scale / (s * s), s * s / (w2 * smallest * scale));
            };
            size_t end = start + 1;
            double sum = map.nodes[items[start]].value;
            const double biggest = sum;
            while (end < items.size()) {
                double v = map.nodes[items[end]].value;
                if (worst(sum + v, biggest, v) >
                    worst(sum, biggest, map.nodes[items[end - 1]].value))
                    break;
                sum += v;
                ++end;
            }
            // The row runs along the shorter side, as thick as its share of the area.
            const double thickness = sum * scale / side;
            double along = 0;
            for (size_t i = start; i < end; ++i) {
                double len = map.nodes[items[i]].value * scale / thickness;
                Rect c = r.w >= r.h ? Rect{r.x, r.y + along, thickness, len}
                                    : Rect{r.x + along, r.y, len, thickness};
                along += len;
                place(items[i], c, depth);
            }
            if (r.w >= r.h) {
                r.x += thickness;
                r.w -= thickness;
            } else {
                r.y += thickness;
                r.h -= thickness;
            }
            total -= sum;
            start = end;
        }
    }

    void children(const std::vector<int>& kids, Rect inner, int depth) {
        std::vector<int> items;
        double total = 0;
        for (int k : kids)
            if (map.nodes[k].value > 0) {
                items.push_back(k);
                total += map.nodes[k].value;
            }
        if (items.empty() || inner.w <= 0 || inner.h <= 0) return;
        std::stable_sort(items.begin(), items.end(),
                         [&](int a, int b) { return map.nodes[a].value > map.nodes[b].value; });
        // Each box gets its share of the area and gives up half a gap on every side, so
        // the area is grown by half a gap first to keep the outer edges flush.
        Rect grown{inner.x - kGap / 2, inner.y - kGap / 2, inner.w + kGap, inner.h + kGap};
        squarify(items, grown, total, depth);
    }

    void place(int id, Rect r, int depth) {
        const Node& n = map.nodes[id];
        r = {r.x + kGap / 2, r.y + kGap / 2, r.w - kGap, r.h - kGap};
        if (r.w < 1 || r.h < 1) return;
        PlacedNode p;
        p.node = id;
        p.x = r.x, p.y = r.y, p.w = r.w, p.h = r.h;
        p.leaf = n.leaf;
        p.group = group_of[id];
        p.depth = depth;
        if (!n.class_name.empty()) p.style = cascade_style(map.class_defs, {n.class_name}, Style{});
        std::string value = map.show_values ? map.value_format.format(n.value) : "";
        if (n.leaf) {
            label_leaf(p, n.name, value);
            out.boxes.push_back(std::move(p));
            return;
        }
        bool header = r.h >= kHeader + 2 * kInset && r.w >= 2 * kInset + 10;
        if (header) {
            double room = r.w - 2 * kInset;
            p.name_size = theme.small_font_size;
            p.value_size = theme.small_font_size - 1;
            double value_w = value.empty() ? 0 : text::width(value, p.value_size) + 8;
            if (value_w > room / 2) value_w = 0, value.clear();
            p.name = fit(n.name, p.name_size, room - value_w, true);
            p.value = value;
            double base = r.y + kHeader / 2 + text::baseline_offset(p.name_size);
            p.name_at = {r.x + kInset, base};
            p.value_at = {r.x + r.w - kInset, base};
        }
        out.boxes.push_back(std::move(p));
        Rect inner =
            header ? Rect{r.x + kInset, r.y + kHeader, r.w - 2 * kInset, r.h - kHeader - kInset}
                   : Rect{r.x + 2, r.y + 2, r.w - 4, r.h - 4};
        children(n.children, inner, depth + 1);
    }

    // A leaf's name as large as fits (within bounds), its value smaller below it.
    void label_leaf(PlacedNode& p, const std::string& name, const std::string& value) {
        double per_px = text::width(name, 100) / 100;
        double room_w = p.w - 10, room_h = p.h - 6;
        // Line height grows with the size; the value line is 0.6 of the name's.
        const double leading = text::line_height(100) / 100;
        double lines = leading * (value.empty() ? 1.0 : 1.6);
        double size =
            std::min({kMaxLabel, per_px > 0 ? room_w / per_px : kMaxLabel, room_h / lines});
        if (size < kMinLabel) {
            // Too small for the whole name: try a shortened one at the smallest size.
            if (room_h < text::line_height(kMinLabel)) return;
            size = kMinLabel;
            p.name = fit(name, size, room_w);
        } else {
            p.name = name;
        }
        p.name_size = size;
        p.value_size = std::max(kMinLabel, size * 0.6);
        double cx = p.x + p.w / 2, cy = p.y + p.h / 2;
        double lh = text::line_height(size), vh = text::line_height(p.value_size);
        bool with_value = !value.empty() && !p.name.empty() && lh + vh <= room_h &&
                          text::width(value, p.value_size) <= room_w;
        if (with_value) {
            p.value = value;
            double top = cy - (lh + vh) / 2;
            p.name_at = {cx, top + lh / 2 + text::baseline_offset(size)};
            p.value_at = {cx, top + lh + vh / 2 + text::baseline_offset(p.value_size)};
        } else {
            p.name_at = {cx, cy + text::baseline_offset(size)};
        }
    }
};

} // namespace

BoxColors box_colors(const PlacedNode& p, const Theme& theme) {
    BoxColors c;
    if (p.group < 0) {
        c.fill = theme.cluster_fill;
        c.stroke = theme.cluster_border;
    } else {
        const std::string& base = chart::series_color(theme, p.group);
        // Leaves stand out from the sections around them; deeper sections fade a little.
        double toward_background = p.leaf ? 0.45 : std::min(0.8, 0.6 + 0.1 * (p.depth - 1));
        c.fill = chart::mix(base, theme.background, toward_background);
        c.stroke = base;
    }
    if (p.style.fill) c.fill = p.style.fill->hex();
    if (p.style.stroke) c.stroke = p.style.stroke->hex();
    if (p.style.stroke_width) c.stroke_width = std::clamp(*p.style.stroke_width, 0.0, 8.0);
    c.text = p.style.color ? p.style.color->hex() : chart::text_on(theme, c.fill);
    return c;
}

std::unique_ptr<Layout> Treemap::layout(const LayoutConfig& config, const Theme& theme) const {
    auto l = std::make_unique<TreemapLayout>();
    l->title = title;
    l->title_font_size = theme.title_font_size;
    const double pad = config.diagram_padding;
    double title_h = title.empty() ? 0 : text::line_height(theme.title_font_size) + kTitleGap;
    Rect area{pad, pad + title_h, kWidth, kHeight};
    Placer placer{*this, theme, *l, std::vector<int>(nodes.size(), -1)};
    // Colour groups: the children of a single outermost section, each with its subtree
    // (the section itself frames them in a neutral colour); else each outermost item.
    bool framed = roots.size() == 1 && !nodes[roots[0]].leaf;
    const std::vector<int>& heads = framed ? nodes[roots[0]].children : roots;
    for (size_t g = 0; g < heads.size(); ++g)
        placer.group_of[heads[g]] = static_cast<int>(g);
    for (size_t i = 0; i < nodes.size(); ++i) // parents come before their children
        if (placer.group_of[i] < 0 && nodes[i].parent >= 0)
            placer.group_of[i] = placer.group_of[nodes[i].parent];
    if (framed) {
        placer.place(roots[0], {area.x - kGap / 2, area.y - kGap / 2, area.w + kGap, area.h + kGap},
                     0);
    } else {
        placer.children(roots, area, 1);
    }
    double title_w = text::width(title, theme.title_font_size);
    l->w = std::ceil(std::max(kWidth, title_w) + 2 * pad);
    l->h = std::ceil(pad + title_h + kHeight + pad);
    l->title_x = l->w / 2;
    l->title_y = pad + text::line_height(theme.title_font_size) / 2 +
                 text::baseline_offset(theme.title_font_size);
    return l;
}

} // namespace mermaid::treemap
