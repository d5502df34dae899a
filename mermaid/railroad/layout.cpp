// Lays out railroad tracks. Every expression is measured as a width and the room it needs
// above and below its track; drawing then walks the same tree with a pen at the track's
// left end. A choice keeps its first branch on the track and hangs the others below; an
// optional part gets a bypass above; a repetition gets a way back below.
#include "common/svg.h"
#include "common/text.h"
#include "railroad/model.h"

#include <algorithm>
#include <cmath>

namespace mermaid::railroad {
namespace {

// All bends are quarter curves of this radius. Each side of a choice, bypass or loop uses 2kR of
// width.
constexpr double kR = 10; // radius of the track's bends
constexpr double kBoxH = 26;
constexpr double kHGap = 12; // track between the items of a sequence
constexpr double kVGap = 8;  // between stacked branches
constexpr double kRuleGap = 30;

using Kind = Node::Kind;

// Width, plus the room an expression needs above (`up`) and below (`down`) its track line.
struct Size {
    double w = 0, up = 0, down = 0;
};

class Tracks {
public:
    Tracks(RailroadLayout& out, double fs, double small) : out_(out), fs_(fs), small_(small) {}

    Size measure(const Node& n) const {
        switch (n.kind) {
        case Kind::terminal:
        case Kind::nonterminal:
        case Kind::special:
            // Text width plus 24 of padding, at least 30 wide, centred on the track. For example,
            // text 50 wide gives 74.
            return {std::max(30.0, text::width(n.text, fs_) + 24), kBoxH / 2, kBoxH / 2};
        case Kind::skip:
            return {0, 0, 0};
        case Kind::sequence: {
            Size s;
            // Widths add with a kHGap between items, while up and down take the largest child's.
            // For example, boxes of 74 and 30 make 74+12+30 = 116.
            for (size_t i = 0; i < n.items.size(); ++i) {
                Size c = measure(n.items[i]);
                s.w += c.w + (i ? kHGap : 0);
                s.up = std::max(s.up, c.up);
                s.down = std::max(s.down, c.down);
            }
            return s;
        }
        case Kind::choice: {
            // The first branch sets the height above the track. Each later branch is stacked below
            // the room used so far, and the width is the widest branch plus 4kR for the bends on
            // both sides.
            Size first = measure(n.items[0]);
            Size s{first.w, first.up, first.down};
            for (size_t i = 1; i < n.items.size(); ++i) {
                Size c = measure(n.items[i]);
                s.w = std::max(s.w, c.w);
                // For example, a first branch with down 13 and a second with up 13, down 13: drop
                // = max(13+8+13, 20) = 34, so down becomes 47.
                s.down = below_after(s.down, c);
            }
            s.w += 4 * kR;
            return s;
        }
        case Kind::optional: {
            Size c = measure(n.items[0]);
            // The bypass runs above the child, so only the room above grows.
            return {c.w + 4 * kR, bypass_rise(c), c.down};
        }
        case Kind::one_or_more: {
            Size c = measure(n.items[0]);
            // The way back runs below the child, with one more small line when a repeat count is
            // printed under it.
            return {c.w + 4 * kR, c.up,
                    loop_drop(c) + (n.repeat.empty() ? 0 : text::line_height(small_))};
        }
        case Kind::zero_or_more: {
            Size c = measure(n.items[0]);
            // Measured as a one-or-more loop inside a bypass, the same shape `draw` builds, so the
            // width gains 4kR twice.
            Size loop{c.w + 4 * kR, c.up,
                      loop_drop(c) + (n.repeat.empty() ? 0 : text::line_height(small_))};
            return {loop.w + 4 * kR, bypass_rise(loop), loop.down};
        }
        case Kind::predicate: {
            Size c = measure(n.items[0]);
            // The frame is as wide as the child or its small label plus 8, whichever is more, with
            // 20 more of margin. Above the child it adds the label's line and 6; below it adds 8.
            return {std::max(c.w, text::width(n.text, small_) + 8) + 20,
                    c.up + 6 + text::line_height(small_), c.down + 8};
        }
        }
        return {};
    }

    // Draws n with its track entering at (x, y); returns its size.
    Size draw(const Node& n, double x, double y) {
        // Measuring first makes the returned size match `measure`, so parents can advance their
        // pen by it.
        Size s = measure(n);
        switch (n.kind) {
        case Kind::terminal:
        case Kind::nonterminal:
        case Kind::special:
            // The box's top is half a box above y, so the track runs through its middle.
            out_.boxes.push_back({x, y - kBoxH / 2, s.w, kBoxH, n.kind, n.text});
            break;
        case Kind::skip:
            break;
        case Kind::sequence: {
            double cx = x;
            for (size_t i = 0; i < n.items.size(); ++i) {
                if (i) {
                    line(cx, y, cx + kHGap, y);
                    cx += kHGap;
                }
                cx += draw(n.items[i], cx, y).w;
            }
            break;
        }
        case Kind::choice: {
            double right = x + s.w;
            // The first branch stays on the main track, with straight track filling out to the
            // choice's right edge.
            Size first = draw(n.items[0], x + 2 * kR, y);
            line(x, y, x + 2 * kR, y);
            line(x + 2 * kR + first.w, y, right, y);
            double below = first.down;
            for (size_t i = 1; i < n.items.size(); ++i) {
                Size c = measure(n.items[i]);
                // `below` holds the room already used under the track, so each branch is placed
                // exactly as `measure` counted it.
                double yk = y + branch_drop(below, c);
                below = below_after(below, c);
                draw(n.items[i], x + 2 * kR, yk);
                // The entry bend leaves the track at x, turns down at x+kR, and turns right into
                // the branch at x+2kR. The exit bend mirrors it at the right edge, with straight
                // track first carrying a narrower branch out to right−2kR.
                path("M" + p(x, y) + " Q" + p(x + kR, y) + " " + p(x + kR, y + kR) + " L" +
                     p(x + kR, yk - kR) + " Q" + p(x + kR, yk) + " " + p(x + 2 * kR, yk));
                path("M" + p(x + 2 * kR + c.w, yk) + " L" + p(right - 2 * kR, yk) + " Q" +
                     p(right - kR, yk) + " " + p(right - kR, yk - kR) + " L" +
                     p(right - kR, y + kR) + " Q" + p(right - kR, y) + " " + p(right, y));
            }
            break;
        }
        case Kind::optional:
            draw_bypass(n.items[0], x, y, s);
            break;
        case Kind::one_or_more:
            draw_loop(n.items[0], n.repeat, x, y);
            break;
        case Kind::zero_or_more: {
            // Drawn as a bypass around a built one-or-more node holding the same item, matching
            // the size from `measure`.
            Node loop;
            loop.kind = Kind::one_or_more;
            loop.repeat = n.repeat;
            loop.items.push_back(n.items[0]);
            draw_bypass(loop, x, y, s);
            break;
        }
        case Kind::predicate: {
            Size c = measure(n.items[0]);
            out_.frames.push_back({x, y - s.up, s.w, s.up + s.down, Kind::predicate, n.text});
            out_.labels.push_back({x + 6, y - s.up + 3 + text::line_height(small_) / 2, n.text,
                                   false, svg::Anchor::start});
            // Centres the child inside the frame, with track on both sides.
            double ix = x + (s.w - c.w) / 2;
            line(x, y, ix, y);
            draw(n.items[0], ix, y);
            line(ix + c.w, y, x + s.w, y);
            break;
        }
        }
        return s;
    }

    void line(double x0, double y0, double x1, double y1) {
        // Zero-length segments are dropped so empty nodes add no path data.
        if (x0 == x1 && y0 == y1) return;
        path("M" + p(x0, y0) + " L" + p(x1, y1));
    }
    void path(std::string d) {
        // Appends to the last track string, so a rule's track must be added before anything is
        // drawn; `layout` does this. Each rule's whole track becomes one path.
        if (!out_.tracks.back().empty()) out_.tracks.back() += ' ';
        out_.tracks.back() += d;
    }

private:
    static std::string p(double x, double y) { return svg::num(x) + " " + svg::num(y); }

    // How far below the track the next branch's track goes, given the room used so far.
    static double branch_drop(double below, const Size& c) {
        // Below the room used so far plus a gap and the branch's own top, but never less than 2kR
        // so both bends fit.
        return std::max(below + kVGap + c.up, 2 * kR);
    }
    static double below_after(double below, const Size& c) {
        return branch_drop(below, c) + c.down;
    }
    static double bypass_rise(const Size& c) { return std::max(c.up + kVGap, 2 * kR); }
    static double loop_drop(const Size& c) { return std::max(c.down + kVGap, 2 * kR); }

    void draw_bypass(const Node& item, double x, double y, const Size& s) {
        Size c = draw(item, x + 2 * kR, y);
        // `ys` is the bypass line's height, taken from the wrapper's own `up`, which `bypass_rise`
        // set.
        double right = x + s.w, ys = y - s.up;
        line(x, y, x + 2 * kR, y);
        line(x + 2 * kR + c.w, y, right, y);
        // Bends up from (x,y) to `ys`, runs across, and comes back down to the track at the right
        // edge.
        path("M" + p(x, y) + " Q" + p(x + kR, y) + " " + p(x + kR, y - kR) + " L" +
             p(x + kR, ys + kR) + " Q" + p(x + kR, ys) + " " + p(x + 2 * kR, ys) + " L" +
             p(right - 2 * kR, ys) + " Q" + p(right - kR, ys) + " " + p(right - kR, ys + kR) +
             " L" + p(right - kR, y - kR) + " Q" + p(right - kR, y) + " " + p(right, y));
    }

    void draw_loop(const Node& item, const std::string& repeat, double x, double y) {
        Size c = draw(item, x + 2 * kR, y);
        // `yl` is the way back, below the child by at least 2kR.
        double right = x + c.w + 4 * kR, yl = y + loop_drop(c);
        line(x, y, x + 2 * kR, y);
        line(x + 2 * kR + c.w, y, right, y);
        // Starts at the child's exit, drops at right−kR, runs left along `yl`, and climbs at x+kR
        // back into the child's entry.
        path("M" + p(x + 2 * kR + c.w, y) + " Q" + p(right - kR, y) + " " + p(right - kR, y + kR) +
             " L" + p(right - kR, yl - kR) + " Q" + p(right - kR, yl) + " " +
             p(right - 2 * kR, yl) + " L" + p(x + 2 * kR, yl) + " Q" + p(x + kR, yl) + " " +
             p(x + kR, yl - kR) + " L" + p(x + kR, y + kR) + " Q" + p(x + kR, y) + " " +
             p(x + 2 * kR, y));
        // The way back runs right to left.
        double mx = x + 2 * kR + c.w / 2;
        // A triangle with its tip at mx−4, pointing left, at the middle of the way back.
        out_.arrows.push_back({{mx - 4, yl}, {mx + 4, yl - 4}, {mx + 4, yl + 4}});
        // The repeat text is centred just under the way back, in the line `measure` reserved for
        // it.
        if (!repeat.empty())
            out_.labels.push_back(
                {mx, yl + 2 + text::line_height(small_) / 2, repeat, false, svg::Anchor::middle});
    }

    RailroadLayout& out_;
    double fs_, small_;
};

} // namespace

std::unique_ptr<Layout> Railroad::layout(const LayoutConfig& config, const Theme& theme) const {
    auto l = std::make_unique<RailroadLayout>();
    const double pad = config.diagram_padding;
    l->font_size = theme.font_size;
    l->small_font_size = theme.small_font_size;
    l->title_font_size = theme.title_font_size;
    l->title = title;
    double top = pad;
    if (!title.empty()) {
        // The title's baseline sits so its line is centred in a line height below the top padding.
        l->title_y = pad + text::line_height(l->title_font_size) / 2 +
                     text::baseline_offset(l->title_font_size);
        top += text::line_height(l->title_font_size) + 16;
    }
    // The name column is as wide as the widest bold "name =". Tracks begin 14 past it.
    double name_w = 0;
    for (const Rule& r : rules)
        name_w = std::max(name_w, text::width(r.name + " =", theme.font_size, true));
    const double x0 = pad + name_w + 14;
    Tracks tracks(*l, theme.font_size, theme.small_font_size);
    double y = top, right = x0;
    for (const Rule& r : rules) {
        Size s = tracks.measure(r.body);
        // The track sits low enough for the rule's tallest upward part, and never less than half a
        // box.
        double rail = y + std::max(s.up, kBoxH / 2);
        l->tracks.emplace_back();
        l->labels.push_back({pad, rail, r.name + " =", true, svg::Anchor::start});
        l->ends.push_back({x0, rail});
        // A short lead-in and lead-out of 14 each; their outer points are recorded as the rule's
        // two ends.
        tracks.line(x0, rail, x0 + 14, rail);
        tracks.draw(r.body, x0 + 14, rail);
        double end = x0 + 14 + s.w;
        tracks.line(end, rail, end + 14, rail);
        l->ends.push_back({end + 14, rail});
        right = std::max(right, end + 14 + 5);
        // The next rule starts below this one's lowest part plus a gap.
        y = rail + std::max(s.down, kBoxH / 2) + kRuleGap;
    }
    double title_w = title.empty() ? 0 : text::width(title, l->title_font_size, true);
    l->w = std::ceil(std::max(right, pad + title_w) + pad);
    // The gap added after the last rule is removed, then the padding is added and the result
    // rounded up.
    l->h = std::ceil(y - kRuleGap + pad);
    return l;
}

} // namespace mermaid::railroad
