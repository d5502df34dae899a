// Places a Venn diagram. Circle areas follow the sets' sizes; each pair of circles is
// pushed towards the distance that gives its overlap the union's size (or a plain overlap
// when the union has no size), and sets that share no union are kept apart. Labels go to
// the point of their region farthest from every circle edge, found on a grid.
#include "common/text.h"
#include "venn/model.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace mermaid::venn {
namespace {

constexpr double kMaxRadius = 140;
constexpr double kMinRadius = 36;
constexpr double kApartGap = 24;
constexpr double kDefaultOverlap = 0.62; // centre distance over the sum of radii

// Area shared by two circles whose centres are d apart.
double overlap_area(double r1, double r2, double d) {
    if (d >= r1 + r2) return 0;
    if (d <= std::abs(r1 - r2)) return std::numbers::pi * std::pow(std::min(r1, r2), 2);
    double a = r1 * r1 * std::acos((d * d + r1 * r1 - r2 * r2) / (2 * d * r1));
    double b = r2 * r2 * std::acos((d * d + r2 * r2 - r1 * r1) / (2 * d * r2));
    double c = 0.5 * std::sqrt((-d + r1 + r2) * (d + r1 - r2) * (d - r1 + r2) * (d + r1 + r2));
    return a + b - c;
}

// The centre distance at which two circles share `area` (the area shrinks as d grows).
double distance_for(double r1, double r2, double area) {
    double lo = std::abs(r1 - r2), hi = r1 + r2;
    for (int i = 0; i < 60; ++i) {
        double mid = (lo + hi) / 2;
        (overlap_area(r1, r2, mid) > area ? lo : hi) = mid;
    }
    return (lo + hi) / 2;
}

struct Target {
    double d = 0;
    bool at_least = false; // only "no closer than d"
};

// How deep p lies inside every circle of `in` and outside every other one (negative when
// it does not); `strict` = false ignores the other circles.
double depth(const std::vector<Circle>& circles, const std::vector<size_t>& in, double x, double y,
             bool strict) {
    double score = 1e9;
    for (size_t k = 0; k < circles.size(); ++k) {
        double dist = std::hypot(x - circles[k].cx, y - circles[k].cy);
        bool member = std::find(in.begin(), in.end(), k) != in.end();
        if (member)
            score = std::min(score, circles[k].r - dist);
        else if (strict)
            score = std::min(score, dist - circles[k].r);
    }
    return score;
}

// The deepest point of a region, looked for over the smallest member circle.
std::pair<double, double> centre_of(const std::vector<Circle>& circles,
                                    const std::vector<size_t>& in) {
    size_t smallest = in[0];
    for (size_t k : in)
        if (circles[k].r < circles[smallest].r) smallest = k;
    const Circle& c = circles[smallest];
    double best_x = c.cx, best_y = c.cy;
    for (bool strict : {true, false}) {
        double best = -1e9;
        constexpr int kSteps = 40;
        for (int i = 0; i <= kSteps; ++i)
            for (int j = 0; j <= kSteps; ++j) {
                double x = c.cx - c.r + 2 * c.r * i / kSteps;
                double y = c.cy - c.r + 2 * c.r * j / kSteps;
                double s = depth(circles, in, x, y, strict);
                if (s > best) {
                    best = s;
                    best_x = x;
                    best_y = y;
                }
            }
        if (best > 4) break; // a region of its own exists
    }
    return {best_x, best_y};
}

} // namespace

std::unique_ptr<Layout> Venn::layout(const LayoutConfig& config, const Theme& theme) const {
    auto l = std::make_unique<VennLayout>();
    const double pad = config.diagram_padding;
    const size_t n = sets.size();
    l->title = title;
    l->title_font_size = theme.title_font_size;

    // Radii from the sizes; a set without a size takes the middle of the given ones.
    std::vector<double> given;
    for (const Region& s : sets)
        if (s.size) given.push_back(*s.size);
    std::sort(given.begin(), given.end());
    double fallback = given.empty() ? 1 : given[given.size() / 2];
    std::vector<double> area(n);
    for (size_t i = 0; i < n; ++i)
        area[i] = sets[i].size.value_or(fallback);
    double largest = *std::max_element(area.begin(), area.end());
    std::vector<Circle> circles(n);
    for (size_t i = 0; i < n; ++i)
        circles[i].r = std::max(kMinRadius, kMaxRadius * std::sqrt(area[i] / largest));
    const double unit = std::numbers::pi * kMaxRadius * kMaxRadius / largest; // px² per size

    // Target distances between every pair.
    std::vector<std::vector<Target>> target(n, std::vector<Target>(n));
    for (size_t i = 0; i < n; ++i)
        for (size_t j = i + 1; j < n; ++j) {
            double ri = circles[i].r, rj = circles[j].r;
            bool related = false;
            const Region* exact = nullptr;
            for (const Region& u : unions) {
                bool has_i = std::find(u.sets.begin(), u.sets.end(), i) != u.sets.end();
                bool has_j = std::find(u.sets.begin(), u.sets.end(), j) != u.sets.end();
                related = related || (has_i && has_j);
                if (has_i && has_j && u.sets.size() == 2) exact = &u;
            }
            Target t;
            if (exact && exact->size) {
                double shared = std::min(*exact->size * unit,
                                         0.95 * std::numbers::pi * std::pow(std::min(ri, rj), 2));
                t.d = distance_for(ri, rj, shared);
            } else if (related) {
                t.d = std::max(kDefaultOverlap * (ri + rj),
                               std::abs(ri - rj) + 0.35 * std::min(ri, rj));
                t.d = std::min(t.d, ri + rj - 0.3 * std::min(ri, rj));
            } else {
                t.d = ri + rj + kApartGap;
                t.at_least = true;
            }
            target[i][j] = target[j][i] = t;
        }

    // Start on a ring and relax towards the targets.
    double ring = n == 1 ? 0 : kMaxRadius * 0.75 * std::max(1.0, n / 3.0);
    for (size_t i = 0; i < n; ++i) {
        // Two sets side by side; more around a ring from the top.
        double a = (n == 2 ? std::numbers::pi : -std::numbers::pi / 2) +
                   2 * std::numbers::pi * i / std::max<size_t>(n, 1);
        circles[i].cx = ring * std::cos(a);
        circles[i].cy = ring * std::sin(a);
    }
    for (int iter = 0; iter < 400 && n > 1; ++iter) {
        std::vector<std::pair<double, double>> move(n, {0, 0});
        for (size_t i = 0; i < n; ++i)
            for (size_t j = i + 1; j < n; ++j) {
                double dx = circles[j].cx - circles[i].cx, dy = circles[j].cy - circles[i].cy;
                double d = std::hypot(dx, dy);
                if (d < 1e-6) {
                    dx = 1;
                    dy = 0.5;
                    d = std::hypot(dx, dy);
                }
                const Target& t = target[i][j];
                double err = d - t.d;
                if (t.at_least && err > 0) continue;
                double f = 0.25 * err / d;
                move[i].first += f * dx;
                move[i].second += f * dy;
                move[j].first -= f * dx;
                move[j].second -= f * dy;
            }
        for (size_t i = 0; i < n; ++i) {
            circles[i].cx += move[i].first;
            circles[i].cy += move[i].second;
        }
    }

    // Fit the picture around the circles.
    double min_x = 1e18, min_y = 1e18, max_x = -1e18, max_y = -1e18;
    for (const Circle& c : circles) {
        min_x = std::min(min_x, c.cx - c.r);
        min_y = std::min(min_y, c.cy - c.r);
        max_x = std::max(max_x, c.cx + c.r);
        max_y = std::max(max_y, c.cy + c.r);
    }
    double top = pad;
    if (!title.empty()) {
        l->title_y = pad + text::line_height(l->title_font_size) / 2 +
                     text::baseline_offset(l->title_font_size);
        top += text::line_height(l->title_font_size) + 10;
    }
    double title_w = title.empty() ? 0 : text::width(title, l->title_font_size, true);
    double width = std::max(max_x - min_x, title_w);
    double shift_x = pad + (width - (max_x - min_x)) / 2 - min_x, shift_y = top + 2 - min_y;
    for (Circle& c : circles) {
        c.cx += shift_x;
        c.cy += shift_y;
    }
    l->circles = circles;
    for (const Region& s : sets)
        l->circle_styles.push_back(s.style);

    // Labels and texts, as one block centred in each region.
    auto place = [&](const Region& region, bool is_set) {
        auto [x, y] = centre_of(circles, region.sets);
        double r = circles[region.sets[0]].r;
        for (size_t k : region.sets)
            r = std::min(r, circles[k].r);
        // Text wraps to the width the region has at its centre (a lens is narrow).
        bool strict = depth(circles, region.sets, x, y, true) > 0;
        double half = 2 * r; // text is centred, so the nearer edge decides
        for (double dir : {-1.0, 1.0}) {
            double d = 0;
            while (d < 2 * r && depth(circles, region.sets, x + dir * (d + 2), y, strict) > 0)
                d += 2;
            half = std::min(half, d);
        }
        double span = 2 * half;
        double wrap = std::max(60.0, std::min({180.0, 1.5 * r, span - 12}));
        std::vector<PlacedText> block;
        double label_fs = is_set ? theme.font_size + 2 : theme.font_size;
        if (!region.label.empty()) {
            PlacedText t;
            t.lines = text::wrap(region.label, label_fs, wrap, is_set);
            t.size = label_fs;
            t.bold = is_set;
            t.style = region.style;
            t.set_name = is_set;
            t.set = region.sets[0];
            block.push_back(std::move(t));
        }
        for (size_t k : region.texts) {
            PlacedText t;
            t.lines = text::wrap(texts[k].label, theme.small_font_size, wrap);
            t.size = theme.small_font_size;
            t.style = texts[k].style;
            block.push_back(std::move(t));
        }
        double total = 0;
        for (const PlacedText& t : block)
            total += t.lines.size() * text::line_height(t.size) + 2;
        double yy = y - total / 2;
        for (PlacedText& t : block) {
            t.x = x;
            t.y = yy + text::line_height(t.size) / 2;
            yy += t.lines.size() * text::line_height(t.size) + 2;
            t.inside = region.sets;
            l->texts.push_back(std::move(t));
        }
    };
    for (const Region& s : sets)
        place(s, true);
    for (const Region& u : unions)
        place(u, false);

    l->w = std::ceil(pad + width + pad);
    l->h = std::ceil(shift_y + max_y + 2 + pad);
    // Text wider than its circles must still fit in the picture.
    double left_most = pad;
    for (const PlacedText& t : l->texts)
        for (const std::string& line : t.lines)
            left_most = std::min(left_most, t.x - text::width(line, t.size, t.bold) / 2);
    double dx = pad - left_most;
    for (Circle& c : l->circles)
        c.cx += dx;
    for (PlacedText& t : l->texts) {
        t.x += dx;
        for (const std::string& line : t.lines)
            l->w = std::max(l->w, std::ceil(t.x + text::width(line, t.size, t.bold) / 2 + pad));
    }
    l->w = std::max(l->w, std::ceil(width + dx + 2 * pad));
    return l;
}

} // namespace mermaid::venn
