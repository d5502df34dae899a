// Places an event model: swimlanes stacked top to bottom, and the time frames left to
// right in the order of their numbers, each frame a column of its own so that the flow
// always runs forwards.
#include "common/text.h"
#include "eventmodeling/model.h"

#include <algorithm>
#include <cmath>

namespace mermaid::eventmodeling {
namespace {

// Width left of the first frame column for the lane titles.
constexpr double kLabelColumn = 180; // lane titles
// Boxes are at least 120 wide; name and data text wraps at 220.
constexpr double kMinBoxW = 120, kMaxTextW = 220;
constexpr double kBoxPad = 14;
constexpr double kColumnGap = 26;
constexpr double kLanePad = 14, kLaneGap = 10;

} // namespace

// Box sizes depend only on text, lane heights on boxes, and x positions on frame order; flows come
// last because they need every box placed.
std::unique_ptr<Layout> EventModel::layout(const LayoutConfig& config, const Theme& theme) const {
    auto l = std::make_unique<EventModelLayout>();
    const double pad = config.diagram_padding;
    const double fs = theme.font_size, small = theme.small_font_size;
    l->font_size = fs;
    l->data_font_size = small;
    l->title = title;
    l->title_font_size = theme.title_font_size;
    double top = pad;
    // A title takes one title line plus a gap of 10 above the lanes; title_y is its baseline.
    if (!title.empty()) {
        l->title_y = pad + text::line_height(l->title_font_size) / 2 +
                     text::baseline_offset(l->title_font_size);
        top += text::line_height(l->title_font_size) + 10;
    }

    // Box sizes, then each lane as tall as its tallest box.
    std::vector<double> lane_h(lanes.size(), 0);
    // Boxes are pushed in frame order, so boxes[i] belongs to frames[i]; the loops below rely on
    // this.
    for (const Frame& f : frames) {
        Box b;
        b.kind = f.kind;
        text::Block name = text::block(f.name, fs, kMaxTextW, true);
        b.name = std::move(name.lines);
        double w = name.width, h = name.height;
        for (const std::string& d : f.data) {
            text::Block blk = text::block(d, small, kMaxTextW);
            w = std::max(w, blk.width);
            h += blk.height;
            b.data.insert(b.data.end(), blk.lines.begin(), blk.lines.end());
        }
        if (!f.data.empty()) h += 10; // the rule between name and data
        // E.g. text 60 wide gives ceil(60 + 28) = 88, raised to the minimum of 120; height has a
        // minimum of 56.
        b.w = std::max(kMinBoxW, std::ceil(w + 2 * kBoxPad));
        b.h = std::max(56.0, std::ceil(h + 2 * kBoxPad));
        // f.lane must be less than lanes.size().
        lane_h[f.lane] = std::max(lane_h[f.lane], b.h);
        l->boxes.push_back(std::move(b));
    }
    double y = top;
    l->lane_x = pad;
    for (size_t k = 0; k < lanes.size(); ++k) {
        LaneBand band;
        band.title = lanes[k].title;
        band.y = y;
        // Content at least 40 tall plus padding above and below, so a lane with no boxes is 68
        // tall.
        band.h = std::max(lane_h[k], 40.0) + 2 * kLanePad;
        y += band.h + kLaneGap;
        l->lanes.push_back(std::move(band));
    }
    double x = pad + kLabelColumn;
    // One column per frame whatever its lane, so x rises strictly with frame order.
    for (size_t i = 0; i < frames.size(); ++i) {
        Box& b = l->boxes[i];
        const LaneBand& band = l->lanes[frames[i].lane];
        b.x = x;
        b.y = band.y + (band.h - b.h) / 2;
        x += b.w + kColumnGap;
    }
    // x ends one gap past the last box, so the gap is removed, right padding added, and the left
    // padding taken off to measure from lane_x.
    l->lane_w = x - kColumnGap + kLanePad - pad;
    double title_w = title.empty() ? 0 : text::width(title, l->title_font_size, true);
    l->lane_w = std::max(l->lane_w, title_w);
    for (const LaneBand& band : l->lanes)
        l->lane_w = std::max(l->lane_w, 16 + text::width(band.title, fs, true) + 16);

    // Flows leave and enter boxes on the sides facing each other.
    for (auto [from, to] : flows) {
        const Box& a = l->boxes[from];
        const Box& b = l->boxes[to];
        Flow f;
        size_t la = frames[from].lane, lb = frames[to].lane;
        // Forward means the target's column is to the right of the source's.
        bool forward = b.x > a.x;
        // Same lane: side to facing side. Lower target lane: bottom of source to top of target,
        // and the reverse otherwise. The 0.7 and 0.3 fractions start forward flows toward the
        // source's right and end them toward the target's left.
        if (la == lb) {
            f.a = {forward ? a.x + a.w : a.x, a.y + a.h / 2};
            f.b = {forward ? b.x : b.x + b.w, b.y + b.h / 2};
        } else if (lb > la) {
            f.a = {a.x + a.w * (forward ? 0.7 : 0.3), a.y + a.h};
            f.b = {b.x + b.w * (forward ? 0.3 : 0.7), b.y};
        } else {
            f.a = {a.x + a.w * (forward ? 0.7 : 0.3), a.y};
            f.b = {b.x + b.w * (forward ? 0.3 : 0.7), b.y + b.h};
        }
        l->flows.push_back(f);
    }
    l->w = std::ceil(pad + l->lane_w + pad);
    l->h = std::ceil(y - kLaneGap + pad);
    return l;
}

} // namespace mermaid::eventmodeling
