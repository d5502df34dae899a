// Places the Cynefin framework: four quadrants (complex top left, complicated top right,
// chaotic bottom left, clear bottom right) around the confusion ellipse in the middle,
// with wavy borders, the cliff between clear and chaotic, and transitions drawn as
// curves that keep to the quadrants' outer edges so they cross no item.
#include "common/svg.h"
#include "common/text.h"
#include "cynefin/model.h"

#include <algorithm>
#include <cmath>

namespace mermaid::cynefin {
namespace {

constexpr double kQuadrantW = 400;
constexpr double kMinQuadrantH = 300;
constexpr double kBand = 56;      // kept free along the outer edges for transitions
constexpr double kCentreGap = 70; // kept free above and below the middle for the ellipse
constexpr double kEllipseRx = 120, kEllipseRy = 90;
constexpr double kBadgeMaxText = 200;
constexpr double kBadgePadX = 10, kBadgePadY = 6, kBadgeGap = 6;
constexpr size_t kConfusionShown = 3; // the ellipse is small; more become "+N more"

const char* kSubtitles[kDomains][2] = {
    {"Probe \u2192 Sense \u2192 Respond", "Emergent Practices"},
    {"Sense \u2192 Analyse \u2192 Respond", "Good Practices"},
    {"Sense \u2192 Categorise \u2192 Respond", "Best Practices"},
    {"Act \u2192 Sense \u2192 Respond", "Novel Practices"},
    {"Disorder", nullptr},
};
const char* kTitles[kDomains] = {"Complex", "Complicated", "Clear", "Chaotic", "Confusion"};
// Chart colour per domain: green, blue, amber, red, violet.
const size_t kColors[kDomains] = {2, 1, 3, 4, 5};

struct Content {
    double h = 0;
    std::vector<std::string> subtitles;
    std::vector<Badge> badges; // positioned relative to the block's top
};

Content content_of(const Cynefin& c, size_t d, double fs, double small, double name_fs) {
    Content out;
    out.h = text::line_height(name_fs);
    if (c.descriptions)
        for (const char* s : kSubtitles[d])
            if (s) {
                out.subtitles.emplace_back(s);
                out.h += text::line_height(small);
            }
    out.h += 8;
    const auto& items = c.items[d];
    size_t shown = items.size();
    std::string more;
    if (static_cast<Domain>(d) == Domain::confusion && shown > kConfusionShown) {
        more = "+" + std::to_string(shown - kConfusionShown) + " more";
        shown = kConfusionShown;
    }
    auto add = [&](std::string_view label) {
        Badge b;
        text::Block blk = text::block(label, fs, kBadgeMaxText);
        b.lines = std::move(blk.lines);
        b.w = blk.width + 2 * kBadgePadX;
        b.h = blk.height + 2 * kBadgePadY;
        b.y = out.h;
        out.h += b.h + kBadgeGap;
        out.badges.push_back(std::move(b));
    };
    for (size_t i = 0; i < shown; ++i)
        add(items[i]);
    if (!more.empty()) add(more);
    return out;
}

// A wavy line from a to b (horizontal or vertical), the same for the same input.
std::string wavy(svg::Point a, svg::Point b, double amplitude, bool dashed_phase) {
    double dx = b.x - a.x, dy = b.y - a.y;
    double len = std::hypot(dx, dy);
    int steps = std::max(2, static_cast<int>(len / 16));
    double nx = -dy / len, ny = dx / len;
    std::string d = "M" + svg::num(a.x) + " " + svg::num(a.y);
    for (int i = 1; i <= steps; ++i) {
        double t = static_cast<double>(i) / steps;
        double off = i == steps ? 0
                                : amplitude * (0.6 * std::sin(i * 0.7 + (dashed_phase ? 1 : 0)) +
                                               0.4 * std::sin(i * 1.9));
        d += " L" + svg::num(a.x + dx * t + nx * off) + " " + svg::num(a.y + dy * t + ny * off);
    }
    return d;
}

// The filled head of an arrow ending at tip and coming from `from`.
std::vector<svg::Point> head(svg::Point from, svg::Point tip) {
    double dx = tip.x - from.x, dy = tip.y - from.y;
    double len = std::hypot(dx, dy);
    if (len == 0) return {};
    dx /= len;
    dy /= len;
    const double l = 11, w = 5;
    return {tip,
            {tip.x - dx * l - dy * w, tip.y - dy * l + dx * w},
            {tip.x - dx * l + dy * w, tip.y - dy * l - dx * w}};
}

std::string cubic(svg::Point a, svg::Point c1, svg::Point c2, svg::Point b) {
    auto p = [](svg::Point q) { return svg::num(q.x) + " " + svg::num(q.y); };
    return "M" + p(a) + " C" + p(c1) + " " + p(c2) + " " + p(b);
}

svg::Point on_cubic(svg::Point a, svg::Point c1, svg::Point c2, svg::Point b, double t) {
    double u = 1 - t;
    return {u * u * u * a.x + 3 * u * u * t * c1.x + 3 * u * t * t * c2.x + t * t * t * b.x,
            u * u * u * a.y + 3 * u * u * t * c1.y + 3 * u * t * t * c2.y + t * t * t * b.y};
}

} // namespace

std::string_view display_name(Domain d) {
    return kTitles[static_cast<size_t>(d)];
}

std::unique_ptr<Layout> Cynefin::layout(const LayoutConfig& config, const Theme& theme) const {
    auto l = std::make_unique<CynefinLayout>();
    const double pad = config.diagram_padding;
    const double fs = theme.font_size, small = theme.small_font_size;
    l->font_size = fs;
    l->small_font_size = small;
    l->name_font_size = fs + 2;
    l->title_font_size = theme.title_font_size;
    l->title = title;

    double top = pad;
    if (!title.empty()) {
        l->title_y = pad + text::line_height(l->title_font_size) / 2 +
                     text::baseline_offset(l->title_font_size);
        top += text::line_height(l->title_font_size) + 12;
    }
    std::array<Content, kDomains> content;
    for (size_t d = 0; d < kDomains; ++d)
        content[d] = content_of(*this, d, fs, small, l->name_font_size);
    auto need = [&](Domain d) { return content[static_cast<size_t>(d)].h + kBand + kCentreGap; };
    double top_h = std::max({kMinQuadrantH, need(Domain::complex), need(Domain::complicated)});
    double bottom_h = std::max({kMinQuadrantH, need(Domain::chaotic), need(Domain::clear)});
    const double left = pad, mid_x = left + kQuadrantW, mid_y = top + top_h;
    const double bottom = mid_y + bottom_h;

    auto place = [&](Domain dom, double x, double y, double w, double h, double block_top) {
        size_t d = static_cast<size_t>(dom);
        Region& r = l->regions[d];
        r.x = x;
        r.y = y;
        r.w = w;
        r.h = h;
        r.color = kColors[d];
        double cx = x + w / 2;
        double yy = block_top;
        r.name_y = yy + text::line_height(l->name_font_size) / 2 +
                   text::baseline_offset(l->name_font_size);
        yy += text::line_height(l->name_font_size);
        for (std::string& s : content[d].subtitles) {
            r.subtitles.emplace_back(
                yy + text::line_height(small) / 2 + text::baseline_offset(small), std::move(s));
            yy += text::line_height(small);
        }
        for (Badge& b : content[d].badges) {
            b.x = cx - b.w / 2;
            b.y += block_top;
            r.badges.push_back(std::move(b));
        }
    };
    // Each quadrant's block sits in the middle of the room it has between the band kept for
    // transitions and the gap kept for the ellipse.
    auto block_top = [&](Domain d, double from, double to) {
        return from + (to - from - content[static_cast<size_t>(d)].h) / 2;
    };
    place(Domain::complex, left, top, kQuadrantW, top_h,
          block_top(Domain::complex, top + kBand, mid_y - kCentreGap));
    place(Domain::complicated, mid_x, top, kQuadrantW, top_h,
          block_top(Domain::complicated, top + kBand, mid_y - kCentreGap));
    place(Domain::chaotic, left, mid_y, kQuadrantW, bottom_h,
          block_top(Domain::chaotic, mid_y + kCentreGap, bottom - kBand));
    place(Domain::clear, mid_x, mid_y, kQuadrantW, bottom_h,
          block_top(Domain::clear, mid_y + kCentreGap, bottom - kBand));
    {
        // The confusion ellipse grows to hold its block when it has to.
        const Content& c = content[static_cast<size_t>(Domain::confusion)];
        double widest = 0;
        for (const Badge& b : c.badges)
            widest = std::max(widest, b.w);
        double ry = std::max(kEllipseRy, c.h / 2 / 0.8 + 6);
        double rx = std::max(kEllipseRx, widest / 2 / 0.75 + 6);
        place(Domain::confusion, mid_x - rx, mid_y - ry, 2 * rx, 2 * ry, mid_y - c.h / 2);
    }

    l->boundary_h = wavy({left, mid_y}, {mid_x + kQuadrantW, mid_y}, 3, false);
    l->boundary_v = wavy({mid_x, top}, {mid_x, mid_y}, 3, true);
    {
        // The cliff: a jagged fall from the middle to the bottom edge.
        std::string d = "M" + svg::num(mid_x) + " " + svg::num(mid_y);
        int steps = std::max(4, static_cast<int>(bottom_h / 24));
        for (int i = 1; i <= steps; ++i) {
            double t = static_cast<double>(i) / steps;
            double off = i == steps ? 0 : (i % 2 ? 5 : -3) + 3 * std::sin(i * 1.3);
            d += " L" + svg::num(mid_x + off) + " " + svg::num(mid_y + bottom_h * t);
        }
        l->cliff = std::move(d);
    }

    // Transitions. Each pair of neighbours has its own edge band; a second transition
    // between the same two domains runs further in.
    std::vector<std::pair<Domain, Domain>> drawn;
    auto region = [&](Domain d) -> const Region& { return l->regions[static_cast<size_t>(d)]; };
    auto block_top_of = [&](Domain d) {
        return region(d).name_y - text::line_height(l->name_font_size) / 2 -
               text::baseline_offset(l->name_font_size);
    };
    auto block_bottom_of = [&](Domain d) {
        return block_top_of(d) + content[static_cast<size_t>(d)].h;
    };
    auto centre_x = [&](Domain d) { return region(d).x + region(d).w / 2; };
    auto centre_y = [&](Domain d) { return (block_top_of(d) + block_bottom_of(d)) / 2; };
    auto is_top = [](Domain d) { return d == Domain::complex || d == Domain::complicated; };
    auto is_left = [](Domain d) { return d == Domain::complex || d == Domain::chaotic; };
    for (const Transition& t : transitions) {
        size_t repeat = 0;
        for (auto& p : drawn)
            if ((p.first == t.from && p.second == t.to) || (p.first == t.to && p.second == t.from))
                ++repeat;
        drawn.emplace_back(t.from, t.to);
        const double shift = 14.0 * static_cast<double>(std::min<size_t>(repeat, 2));
        svg::Point a, c1, c2, b;
        Domain f = t.from, g = t.to;
        if (f == Domain::confusion || g == Domain::confusion) {
            // Into or out of the middle: a short curve between the ellipse and the block.
            Domain other = f == Domain::confusion ? g : f;
            const Region& e = region(Domain::confusion);
            double sx = is_left(other) ? -1 : 1, sy = is_top(other) ? -1 : 1;
            svg::Point rim{mid_x + sx * e.w / 2 * 0.7, mid_y + sy * e.h / 2 * 0.72};
            svg::Point blk{centre_x(other) + sx * -40,
                           is_top(other) ? block_bottom_of(other) + 4 : block_top_of(other) - 4};
            rim.x += shift * sx;
            a = f == Domain::confusion ? rim : blk;
            b = f == Domain::confusion ? blk : rim;
            c1 = {a.x, (a.y + b.y) / 2};
            c2 = {b.x, (a.y + b.y) / 2};
        } else if (is_top(f) == is_top(g)) {
            // Along the top or bottom edge.
            bool up = is_top(f);
            double band = up ? top + 16 + shift : bottom - 16 - shift;
            double end_y = up ? block_top_of(f) - 6 : block_bottom_of(f) + 6;
            double end_y2 = up ? block_top_of(g) - 6 : block_bottom_of(g) + 6;
            a = {centre_x(f), end_y};
            b = {centre_x(g), end_y2};
            c1 = {a.x, band};
            c2 = {b.x, band};
        } else if (is_left(f) == is_left(g)) {
            // Along the left or right edge.
            bool lft = is_left(f);
            double band = lft ? left + 14 + shift : mid_x + kQuadrantW - 14 - shift;
            double x0 = lft ? left + 46 : mid_x + kQuadrantW - 46;
            a = {x0 + (lft ? shift : -shift), centre_y(f)};
            b = {x0 + (lft ? shift : -shift), centre_y(g)};
            c1 = {band, a.y};
            c2 = {band, b.y};
        } else {
            // Across: around the ellipse on the side of the third quadrant it passes.
            const Region& e = region(Domain::confusion);
            double sx = is_left(f) ? 1 : -1, sy = is_top(f) ? 1 : -1;
            a = {centre_x(f) + sx * 60, is_top(f) ? block_bottom_of(f) + 4 : block_top_of(f) - 4};
            b = {centre_x(g) - sx * 60, is_top(g) ? block_bottom_of(g) + 4 : block_top_of(g) - 4};
            // Bend towards the quadrant on f's row and g's column.
            double bend_x = mid_x + sx * (e.w / 2 + 20 + shift);
            double bend_y = mid_y - sy * (e.h / 2 + 10);
            c1 = {bend_x, a.y};
            c2 = {bend_x, bend_y + sy * 0};
            c2 = {b.x, bend_y};
        }
        Arrow arrow;
        arrow.path = cubic(a, c1, c2, b);
        svg::Point before = on_cubic(a, c1, c2, b, 0.94);
        arrow.head = head(before, b);
        if (!t.label.empty()) {
            svg::Point m = on_cubic(a, c1, c2, b, 0.5);
            text::Block blk = text::block(t.label, small, 160);
            arrow.label.lines = std::move(blk.lines);
            arrow.label.w = blk.width + 8;
            arrow.label.h = blk.height + 4;
            arrow.label.x = m.x - arrow.label.w / 2;
            arrow.label.y = m.y - arrow.label.h / 2;
            // Labels on the left and right edges stay inside the picture.
            arrow.label.x =
                std::clamp(arrow.label.x, left + 2, mid_x + kQuadrantW - 2 - arrow.label.w);
        }
        l->arrows.push_back(std::move(arrow));
    }

    double title_w = title.empty() ? 0 : text::width(title, l->title_font_size, true);
    l->w = std::ceil(std::max(2 * kQuadrantW, title_w) + 2 * pad);
    l->h = std::ceil(bottom + pad);
    return l;
}

} // namespace mermaid::cynefin
