// Draws laid-out railroad tracks: the track lines, terminals as rounded boxes, rules
// referred to as square boxes, specials with dashed borders, predicates' dashed frames,
// the dots where each rule starts and ends, and the rules' names.
#include "common/chart.h"
#include "common/text.h"
#include "railroad/model.h"

namespace mermaid::railroad {

// Later shapes cover earlier ones, so boxes sit over the track ends under them and the predicate
// frames lie beneath the tracks.
std::string RailroadLayout::svg(const Theme& theme) const {
    // this->w is the layout's width, written out because the writer is also named w.
    svg::Writer w(this->w, h);
    w.rect(0, 0, this->w, h, 0, chart::filled(theme.background));
    if (!title.empty())
        w.text(this->w / 2, title_y, title,
               chart::font(theme, title_font_size, theme.title_text, true), svg::Anchor::middle);
    svg::Paint frame;
    frame.stroke = theme.line;
    frame.dasharray = "4 3";
    frame.fill = theme.cluster_fill;
    for (const TrackBox& f : frames)
        w.rect(f.x, f.y, f.w, f.h, 4, frame);
    svg::Paint track;
    track.stroke = theme.text;
    track.stroke_width = 1.6;
    // Empty path strings are skipped, not written out.
    for (const std::string& d : tracks)
        if (!d.empty()) w.path(d, track);
    for (const auto& a : arrows)
        w.polygon(a, chart::filled(theme.text));
    for (const svg::Point& e : ends)
        w.ellipse(e.x, e.y, 4, 4, chart::filled(theme.text));
    const std::string terminal_fill =
        chart::mix(chart::series_color(theme, 3), theme.background, 0.75);
    const std::string rule_fill = chart::mix(chart::series_color(theme, 0), theme.background, 0.8);
    for (const TrackBox& b : boxes) {
        // Terminals and referenced rules get fills tinted from series colours 3 and 0. Every other
        // box kind, specials included, is filled with the background.
        std::string fill = b.kind == Node::Kind::terminal      ? terminal_fill
                           : b.kind == Node::Kind::nonterminal ? rule_fill
                                                               : theme.background;
        svg::Paint p = chart::filled(fill);
        p.stroke = b.kind == Node::Kind::terminal      ? chart::series_color(theme, 3)
                   : b.kind == Node::Kind::nonterminal ? chart::series_color(theme, 0)
                                                       : theme.line;
        p.stroke_width = 1.3;
        if (b.kind == Node::Kind::special) p.dasharray = "4 3";
        // A corner radius of half the height fully rounds a terminal's ends; other boxes get a
        // radius of 2.
        w.rect(b.x, b.y, b.w, b.h, b.kind == Node::Kind::terminal ? b.h / 2 : 2, p);
        // The text colour is picked against the box's own fill, so it stays readable on each tint.
        svg::Font f = chart::font(theme, font_size, chart::text_on(theme, fill));
        f.italic = b.kind == Node::Kind::special;
        w.text(b.x + b.w / 2, b.y + b.h / 2 + text::baseline_offset(font_size), b.text, f,
               svg::Anchor::middle);
    }
    for (const TrackLabel& l : labels) {
        // Bold labels use the full font size; the rest use the small one.
        double size = l.bold ? font_size : small_font_size;
        svg::Font f = chart::font(theme, size, theme.text, l.bold);
        w.text(l.x, l.y + text::baseline_offset(size), l.text, f, l.anchor);
    }
    return w.finish();
}

} // namespace mermaid::railroad
