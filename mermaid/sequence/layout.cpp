/*
 * Lays out a sequence diagram in two passes. First each participant's box is sized from its label,
 * and the lifelines are placed left to right, each at the larger of the standard spacing and the
 * room that message and note texts need between two participants. Then the events are walked once
 * from top to bottom with a vertical cursor, placing messages, notes, activation bars and frames.
 * Activation bars are stacked per participant, and open frames are stacked with the horizontal
 * span of what they cover. Bottom boxes and groups follow, then everything is measured and shifted
 * so the picture starts at the padding.
 */
#include "sequence/layout.h"

#include "common/text.h"

#include <algorithm>
#include <cmath>

namespace mermaid::sequence {
namespace {

constexpr double kBoxMinWidth = 150;
constexpr double kBoxMinHeight = 56;
constexpr double kActorFigureHeight = 50;
constexpr double kParticipantGap = 50;
constexpr double kGroupPadding = 12;
constexpr double kMessageGap = 18; // below a message line, before the next statement
constexpr double kTextToLine = 8;  // from a message's text to its line
constexpr double kSelfLoopWidth = 36;
constexpr double kSelfLoopHeight = 20;
constexpr double kNoteMinWidth = 120;
constexpr double kNoteOffset = 25;  // from a lifeline to a note beside it
constexpr double kFrameMargin = 11; // from the outermost content to a frame's side

// Sequence texts are never wrapped: each line is as long as it was written.
Text make_text(const std::string& s, double font_size, bool bold = false) {
    return mermaid::make_text(s, font_size, 1e9, bold);
}

// Starts inverted (lo above hi), so empty() is true until the first add, and add accepts its two
// ends in either order.
struct Extent {
    double lo = 1e18, hi = -1e18;
    void add(double a, double b) {
        lo = std::min(lo, std::min(a, b)), hi = std::max(hi, std::max(a, b));
    }
    bool empty() const { return lo > hi; }
};

// A frame whose end has not been reached yet, with the horizontal span of the content placed
// inside it so far.
struct OpenFrame {
    size_t frame; // index into frames
    Extent extent;
};

// start is the y where the bar begins.
struct Activation {
    double start = 0;
    size_t index = 0; // into activations, filled when it ends
};

} // namespace

// A numbered message's circle is at least kNumberRadius and grows so that the bold number,
// measured at 0.9 of the small font, fits with 4 units to spare on each side.
double number_radius(double number, const Theme& theme) {
    double w = text::width(svg::num(number), theme.small_font_size * 0.9, true);
    return std::max(kNumberRadius, w / 2 + 4);
}

bool is_symbol(Figure f) {
    return f == Figure::actor || f == Figure::boundary || f == Figure::control ||
           f == Figure::entity;
}

// Rect frames have no corner tag, so they get an empty keyword.
std::string_view frame_keyword(BlockKind kind) {
    switch (kind) {
    case BlockKind::loop:
        return "loop";
    case BlockKind::alt:
        return "alt";
    case BlockKind::opt:
        return "opt";
    case BlockKind::par:
        return "par";
    case BlockKind::critical:
        return "critical";
    case BlockKind::break_:
        return "break";
    case BlockKind::rect:
        return "";
    }
    return "";
}

std::unique_ptr<SequenceLayout> layout_sequence(const SequenceDiagram& d,
                                                const LayoutConfig& config, const Theme& theme) {
    auto out = std::make_unique<SequenceLayout>();
    const double fs = theme.font_size;
    out->font_size = fs;
    const size_t n = d.participants.size();

    // ---- Sizes of the participants.
    std::vector<double> box_width(n), box_height(n);
    out->participants.resize(n);
    for (size_t i = 0; i < n; ++i) {
        const Participant& p = d.participants[i];
        PlacedParticipant& pp = out->participants[i];
        pp.id = p.id;
        pp.figure = p.figure;
        pp.label = make_text(p.label, fs);
        // A box is the label plus 30 wide, at least 150. Symbol figures stack the figure above the
        // label; other boxes are the label plus 28 tall, at least 56.
        box_width[i] = std::max(kBoxMinWidth, pp.label.width + 30);
        box_height[i] = is_symbol(p.figure) ? kActorFigureHeight + pp.label.height + 4
                                            : std::max(kBoxMinHeight, pp.label.height + 28);
    }

    // ---- Horizontal positions: one pass from left to right, each lifeline as far left
    // as the boxes, and every text that must fit between two lifelines, allow.
    struct Gap {
        // Indices of two lifelines with left < right, and the least distance between them.
        size_t left, right;
        double distance;
    };
    std::vector<Gap> gaps;
    // Drops pairs that fall outside the participants or name one participant twice, and stores the
    // smaller index as left.
    auto need = [&](int a, int b, double distance) {
        if (a < 0 || b < 0 || a == b || static_cast<size_t>(std::max(a, b)) >= n) return;
        gaps.push_back(
            {static_cast<size_t>(std::min(a, b)), static_cast<size_t>(std::max(a, b)), distance});
    };
    std::vector<Text> texts(d.events.size());
    for (size_t k = 0; k < d.events.size(); ++k) {
        const Event& e = d.events[k];
        switch (e.kind) {
        case Event::Kind::message: {
            texts[k] = make_text(e.text, fs);
            double extra = e.numbered ? 2 * number_radius(e.number, theme) : 0;
            // A self message needs room to the next lifeline for its loop or its text, whichever
            // is wider, plus 24. An unnumbered 100-wide text asks for 124.
            if (e.from == e.to)
                need(e.from, e.from + 1, std::max(texts[k].width, kSelfLoopWidth) + 24 + extra);
            else
                need(e.from, e.to,
                     texts[k].width + 30 + 2 * kActivationWidth + extra +
                         (e.creates ? box_width[e.to] / 2 : 0));
            break;
        }
        case Event::Kind::note: {
            texts[k] = make_text(e.text, fs);
            double w = std::max(kNoteMinWidth, texts[k].width + 24);
            // A note beside a lifeline needs room up to the neighbour on that side. A note over
            // two participants later extends 25 beyond each one, so they need to be w - 50 apart.
            if (e.place == NotePlace::right)
                need(e.from, e.from + 1, kNoteOffset + w + 12);
            else if (e.place == NotePlace::left)
                need(e.from - 1, e.from, kNoteOffset + w + 12);
            else if (e.to >= 0 && e.to != e.from)
                need(e.from, e.to, w - 50);
            else {
                // A note over one participant needs half its width, half the neighbour's box and
                // 10 on each side; the clamped indices only keep the box lookup in range, since
                // need drops out-of-range pairs.
                need(e.from - 1, e.from,
                     w / 2 + box_width[e.from - 1 < 0 ? 0 : e.from - 1] / 2 + 10);
                need(e.from, e.from + 1,
                     w / 2 + box_width[std::min<size_t>(e.from + 1, n - 1)] / 2 + 10);
            }
            break;
        }
        case Event::Kind::block_start:
        case Event::Kind::block_section:
            // Frame labels are shown in square brackets and measured that way.
            texts[k] = e.text.empty() ? Text{} : make_text("[" + e.text + "]", fs);
            break;
        default:
            break;
        }
    }
    std::vector<double> x(n, 0);
    // Because left < right, each stored gap refers to an already placed lifeline, so a single pass
    // suffices; a gap only pushes its right lifeline. With two 150-wide boxes, x is 75 and then 75
    // + 75 + 50 + 75 = 275.
    for (size_t i = 0; i < n; ++i) {
        if (i == 0) {
            x[i] = box_width[0] / 2;
            continue;
        }
        double gap = kParticipantGap;
        int ga = d.participants[i - 1].box, gb = d.participants[i].box;
        // Crossing a group boundary adds the group's padding on each side that lies inside a
        // group.
        if (ga != gb) gap += (ga >= 0 ? kGroupPadding : 0) + (gb >= 0 ? kGroupPadding : 0);
        x[i] = x[i - 1] + box_width[i - 1] / 2 + gap + box_width[i] / 2;
        for (const Gap& g : gaps)
            if (g.right == i) x[i] = std::max(x[i], x[g.left] + g.distance);
    }

    // ---- Vertical rhythm.
    double y = 0;
    // The title takes its height plus 12 at the top.
    if (!d.title.empty()) {
        out->title = make_text(d.title, theme.title_font_size, true);
        y += out->title.height + 12;
    }
    bool group_titles = false;
    for (const Group& g : d.groups)
        group_titles = group_titles || !g.title.empty();
    double group_top = y;
    // Groups reserve their padding above the boxes and, when any group has a title, one text line
    // plus 4.
    if (!d.groups.empty()) y += kGroupPadding + (group_titles ? text::line_height(fs) + 4 : 0);
    const double top = y;
    double header = 0;
    // All top boxes share one top edge, and the statements start below the tallest box.
    for (size_t i = 0; i < n; ++i)
        header = std::max(header, box_height[i]);
    for (size_t i = 0; i < n; ++i) {
        PlacedParticipant& pp = out->participants[i];
        pp.x = x[i];
        pp.top = {x[i] - box_width[i] / 2, top, box_width[i], box_height[i]};
        pp.life_top = pp.top.bottom();
    }
    // Statements start 16 below the tallest box. last_y tracks the bottom of the last thing
    // placed, which is where a later activate begins its bar.
    double cursor = top + header + 16;
    double last_y = cursor; // where an "activate" statement starts its bar

    std::vector<std::vector<Activation>> active(n);
    // Where a message meets a participant: the lifeline when no bar is open, otherwise the right
    // edge of the innermost bar (each nested bar sits half a bar width further right) or the left
    // edge of the outermost bar.
    auto activation_edge = [&](int who, bool right_side) {
        size_t depth = active[who].size();
        if (depth == 0) return x[who];
        return right_side ? x[who] + kActivationWidth / 2 + (depth - 1) * kActivationWidth / 2
                          : x[who] - kActivationWidth / 2;
    };
    auto open_activation = [&](int who, double at) { active[who].push_back({at, 0}); };
    auto close_activation = [&](int who, double at) {
        if (active[who].empty()) return;
        size_t depth = active[who].size() - 1;
        Activation a = active[who].back();
        active[who].pop_back();
        // Bars shift right by half their width per nesting level, and each is at least 10 tall.
        double left = x[who] - kActivationWidth / 2 + depth * kActivationWidth / 2;
        double end = std::max(at, a.start + 10);
        out->activations.push_back({{left, a.start, kActivationWidth, end - a.start}});
    };

    std::vector<OpenFrame> open;
    // Only the innermost open frame is widened; when it closes, its own span is passed on to the
    // frame around it.
    auto cover = [&](double a, double b) {
        if (!open.empty()) open.back().extent.add(a, b);
    };

    for (size_t k = 0; k < d.events.size(); ++k) {
        const Event& e = d.events[k];
        switch (e.kind) {
        case Event::Kind::message: {
            PlacedMessage m;
            m.line = e.line;
            m.head = e.head;
            m.both_ends = e.both_ends;
            m.head_at_sender = e.head_at_sender;
            m.numbered = e.numbered;
            m.number = e.number;
            m.text = texts[k];
            m.self = e.from == e.to;
            double text_h = m.text.lines.empty() ? 0 : m.text.height;
            // The line sits below its text, or directly below the cursor when there is no text.
            m.y = cursor + text_h + kTextToLine;
            // A participant created here stands on the message line, with room above.
            if (e.creates) m.y = std::max(m.y, cursor + box_height[e.to] / 2 + 4);
            if (m.self) {
                // For a self message the new bar opens before from_x is taken, so the loop starts
                // from the edge of that bar.
                if (e.activate_to) open_activation(e.to, m.y);
                m.from_x = activation_edge(e.from, true);
                m.to_x = m.from_x;
                m.loop_width = kSelfLoopWidth;
                m.loop_height = kSelfLoopHeight;
                m.text_box = {m.from_x + 6, cursor, m.text.width, text_h};
                cover(x[e.from], std::max(m.from_x + m.loop_width, m.text_box.right()));
                last_y = m.y + m.loop_height;
                cursor = m.y + m.loop_height + kMessageGap;
                if (e.deactivate_from) close_activation(e.from, last_y);
            } else {
                bool rightwards = x[e.to] > x[e.from];
                m.from_x = activation_edge(e.from, rightwards);
                // The sender's edge is taken first and the target's bar opened before to_x, so the
                // arrow ends at the new bar.
                if (e.activate_to) open_activation(e.to, m.y);
                m.to_x = activation_edge(e.to, !rightwards);
                double mid = (x[e.from] + x[e.to]) / 2;
                m.text_box = {mid - m.text.width / 2, cursor, m.text.width, text_h};
                cover(x[e.from], x[e.to]);
                last_y = m.y;
                cursor = m.y + kMessageGap;
                // A created participant's top box is centred on the message line. The arrow stops
                // at the box's side, or 18 from the lifeline for symbol figures, and the cursor
                // moves below the box.
                if (e.creates) {
                    PlacedParticipant& pp = out->participants[e.to];
                    pp.top.y = m.y - box_height[e.to] / 2;
                    pp.life_top = pp.top.bottom();
                    double half = is_symbol(pp.figure) ? 18 : box_width[e.to] / 2;
                    m.to_x = x[e.to] + (rightwards ? -half : half);
                    cursor = std::max(cursor, pp.top.bottom() + kMessageGap);
                    last_y = m.y;
                }
                // A destroyed participant loses its bottom box, its lifeline ends at the message
                // with a cross, and all of its open bars close there.
                for (int who : {e.destroys_from ? e.from : -1, e.destroys_to ? e.to : -1}) {
                    if (who < 0) continue;
                    PlacedParticipant& pp = out->participants[who];
                    pp.has_bottom = false;
                    pp.life_bottom = m.y;
                    out->crosses.push_back({x[who], m.y});
                    while (!active[who].empty())
                        close_activation(who, m.y);
                }
                if (e.deactivate_from) close_activation(e.from, m.y);
            }
            out->messages.push_back(std::move(m));
            break;
        }
        case Event::Kind::note: {
            PlacedNote note;
            note.text = texts[k];
            double w = std::max(kNoteMinWidth, note.text.width + 24);
            double h = note.text.height + 20;
            double left = 0;
            if (e.place == NotePlace::right) {
                // A right note starts just past the participant's innermost bar, and a left note
                // ends 25 before the lifeline.
                left = activation_edge(e.from, true) + kNoteOffset - kActivationWidth / 2;
            } else if (e.place == NotePlace::left) {
                left = x[e.from] - kNoteOffset - w;
            } else if (e.to >= 0 && e.to != e.from) {
                // A note over two participants reaches 25 beyond each lifeline, and a wider note
                // stays centred between them.
                double a = std::min(x[e.from], x[e.to]), b = std::max(x[e.from], x[e.to]);
                w = std::max(w, b - a + 50);
                left = (a + b) / 2 - w / 2;
            } else {
                left = x[e.from] - w / 2;
            }
            note.box = {left, cursor, w, h};
            cover(note.box.x, note.box.right());
            last_y = note.box.bottom();
            cursor = note.box.bottom() + 14;
            out->notes.push_back(std::move(note));
            break;
        }
        case Event::Kind::activate:
            // Bars opened or closed by a statement use last_y, so they begin or end at the
            // previous message rather than at the cursor.
            open_activation(e.from, last_y);
            break;
        case Event::Kind::deactivate:
            close_activation(e.from, last_y);
            break;
        case Event::Kind::block_start: {
            PlacedFrame f;
            f.kind = e.block;
            f.color = e.color;
            f.label = texts[k];
            // depth is the nesting level, counted from 0 for an outermost frame.
            f.depth = static_cast<int>(open.size());
            f.box.y = cursor;
            open.push_back({out->frames.size(), {}});
            out->frames.push_back(std::move(f));
            // The header is the larger of the tag height (except for rect) and the label height
            // plus 4.
            double head = std::max(e.block == BlockKind::rect ? 0.0 : kFrameTagHeight,
                                   texts[k].lines.empty() ? 0.0 : texts[k].height + 4);
            cursor += head + (e.block == BlockKind::rect ? 10 : 16);
            break;
        }
        case Event::Kind::block_section: {
            if (open.empty()) break;
            PlacedFrame& f = out->frames[open.back().frame];
            // A section divider sits 6 above the cursor, and its label comes below it.
            double divider = cursor - 6;
            f.sections.push_back({divider, texts[k]});
            cursor = divider + (texts[k].lines.empty() ? 0 : texts[k].height + 4) + 16;
            break;
        }
        case Event::Kind::block_end: {
            if (open.empty()) break;
            OpenFrame of = open.back();
            open.pop_back();
            PlacedFrame& f = out->frames[of.frame];
            // A frame with nothing inside it is 80 wide, centred on the first lifeline.
            if (of.extent.empty())
                of.extent.add(x.empty() ? 0 : x[0] - 40, x.empty() ? 80 : x[0] + 40);
            double left = of.extent.lo - kFrameMargin, right = of.extent.hi + kFrameMargin;
            // Room for the corner tag and the centred label(s).
            double label_w = f.label.width;
            for (const auto& s : f.sections)
                label_w = std::max(label_w, s.label.width);
            double tag_w = text::width(frame_keyword(f.kind), fs * 0.9, true) + 22;
            // A non-rect frame is wide enough for the tag on both sides of the widest label, so a
            // centred label never runs under the tag.
            double min_w = f.kind == BlockKind::rect ? 0 : tag_w * 2 + label_w + 16;
            if (right - left < min_w) {
                double grow = min_w - (right - left);
                left -= grow / 2, right += grow / 2;
            }
            f.box.x = left;
            f.box.width = right - left;
            double bottom = cursor - 6;
            f.box.height = bottom - f.box.y;
            last_y = bottom;
            cursor = bottom + 14;
            cover(left, right);
            break;
        }
        }
    }

    // Bars still open at the end run to the bottom of the statements.
    for (size_t i = 0; i < n; ++i)
        while (!active[i].empty())
            close_activation(static_cast<int>(i), std::max(last_y, cursor - kMessageGap));

    // Bottom boxes start 6 below the cursor. Lifelines of destroyed participants keep the end set
    // when they were destroyed.
    const double bottom_top = cursor + 6;
    for (size_t i = 0; i < n; ++i) {
        PlacedParticipant& pp = out->participants[i];
        pp.bottom = {pp.top.x, bottom_top, pp.top.width, d.mirror_actors ? box_height[i] : 0};
        if (pp.has_bottom) pp.life_bottom = bottom_top;
        // has_bottom is cleared only after life_bottom is set, so lifelines still reach the bottom
        // when boxes are not mirrored.
        if (!d.mirror_actors) pp.has_bottom = false;
    }
    // Groups run from group_top to just past the bottom boxes, or past the lifelines when boxes
    // are not mirrored.
    double group_bottom = bottom_top + (d.mirror_actors ? header : 0) + kGroupPadding;

    // A group holds the participants whose box index equals its position in groups; a group with
    // none is left out, and a narrow group widens around its title.
    for (const Group& g : d.groups) {
        PlacedGroup pg;
        pg.title = make_text(g.title, fs, true);
        pg.color = g.color;
        Extent ex;
        for (size_t i = 0; i < n; ++i)
            if (d.participants[i].box == static_cast<int>(&g - d.groups.data()))
                ex.add(out->participants[i].top.x, out->participants[i].top.right());
        if (ex.empty()) continue;
        double left = ex.lo - kGroupPadding, right = ex.hi + kGroupPadding;
        if (right - left < pg.title.width + 16) {
            double grow = pg.title.width + 16 - (right - left);
            left -= grow / 2, right += grow / 2;
        }
        pg.box = {left, group_top, right - left, group_bottom - group_top};
        out->groups.push_back(std::move(pg));
    }

    // ---- Fit the picture around everything.
    Extent ex, ey;
    for (const PlacedParticipant& p : out->participants) {
        ex.add(p.top.x, p.top.right());
        ey.add(p.top.y, p.bottom.bottom());
    }
    for (const PlacedGroup& g : out->groups) {
        ex.add(g.box.x, g.box.right());
        ey.add(g.box.y, g.box.bottom());
    }
    for (const PlacedMessage& m : out->messages) {
        ex.add(m.text_box.x, m.text_box.right());
        ex.add(m.from_x, m.to_x);
        if (m.self) ex.add(m.from_x, m.from_x + m.loop_width + 2);
        if (m.numbered) {
            double r = number_radius(m.number, theme);
            ex.add(m.from_x - r - 1, m.from_x + r + 1);
        }
    }
    for (const PlacedNote& note : out->notes)
        ex.add(note.box.x, note.box.right());
    for (const PlacedFrame& f : out->frames)
        ex.add(f.box.x, f.box.right());
    // With nothing placed, the picture falls back to 100 by 40.
    if (ex.empty()) ex.add(0, 100), ey.add(0, 40);
    // Including 0 keeps the title area above the content inside the picture.
    ey.add(0, 0);
    if (!out->title.lines.empty()) {
        // The title is centred on the content and can widen the picture.
        double c = (ex.lo + ex.hi) / 2;
        ex.add(c - out->title.width / 2, c + out->title.width / 2);
    }
    const double pad = config.diagram_padding;
    // Every coordinate is shifted by the same amount, so the leftmost and topmost content lands at
    // the padding.
    const double dx = pad - ex.lo, dy = pad - ey.lo;
    auto shift = [&](Rect& r) { r.x += dx, r.y += dy; };
    for (Point& c : out->crosses)
        c.x += dx, c.y += dy;
    for (PlacedParticipant& p : out->participants) {
        p.x += dx;
        shift(p.top), shift(p.bottom);
        p.life_top += dy, p.life_bottom += dy;
    }
    for (PlacedGroup& g : out->groups)
        shift(g.box);
    for (PlacedMessage& m : out->messages) {
        m.from_x += dx, m.to_x += dx, m.y += dy;
        shift(m.text_box);
    }
    for (PlacedNote& note : out->notes)
        shift(note.box);
    for (PlacedActivation& a : out->activations)
        shift(a.box);
    for (PlacedFrame& f : out->frames) {
        shift(f.box);
        for (auto& s : f.sections)
            s.y += dy;
    }
    // Sizes round up to whole units, with the padding on both sides.
    out->width_ = std::ceil(ex.hi - ex.lo + 2 * pad);
    out->height_ = std::ceil(ey.hi - ey.lo + 2 * pad);
    // The title is centred across the full width, one padding below the top.
    out->title_centre = {out->width_ / 2, pad + out->title.height / 2};
    return out;
}

std::unique_ptr<Layout> SequenceDiagram::layout(const LayoutConfig& config,
                                                const Theme& theme) const {
    return layout_sequence(*this, config, theme);
}

} // namespace mermaid::sequence
