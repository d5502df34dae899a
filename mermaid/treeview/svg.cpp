// Draws a laid-out tree view: the joining lines, highlighted rows, our own small folder
// and file icons (a named icon is a file tinted by its name, with its initial), names
// with folders in bold, and the descriptions in italics.
#include "common/chart.h"
#include "common/text.h"
#include "treeview/model.h"

#include <cctype>

namespace mermaid::treeview {
namespace {

void folder_icon(svg::Writer& w, double x, double y, const Theme& theme) {
    // A tab on the left of a wide body, 16 by 12, centred on y.
    double t = y - 6;
    std::string d = "M" + svg::num(x) + " " + svg::num(t + 1) + " h5.5 l1.5 2 h8.5 v9 h-15.5 Z";
    // Fill and outline both derive from series colour 3, mixed towards the background and the
    // text, so every folder shares one hue.
    svg::Paint p = chart::filled(chart::mix(chart::series_color(theme, 3), theme.background, 0.35));
    p.stroke = chart::mix(chart::series_color(theme, 3), theme.text, 0.35);
    w.path(d, p);
}

void file_icon(svg::Writer& w, double x, double y, const Theme& theme, const std::string& tint) {
    // A page with a folded corner, 12 by 15.
    double l = x + 2, t = y - 7.5;
    std::string d = "M" + svg::num(l) + " " + svg::num(t) + " h8 l4 4 v11 h-12 Z";
    // An empty tint gives a plain page in the background colour.
    svg::Paint p = chart::filled(tint.empty() ? theme.background : tint);
    p.stroke = theme.line;
    w.path(d, p);
    // The fold is drawn after the page body, so it lies on top of the fill.
    svg::Paint fold;
    fold.stroke = theme.line;
    w.path("M" + svg::num(l + 8) + " " + svg::num(t) + " v4 h4", fold);
}

} // namespace

// Layers go background, title, highlight boxes, connectors, then icons and text, so lines and text
// sit above the boxes.
std::string TreeViewLayout::svg(const Theme& theme) const {
    svg::Writer w(this->w, h);
    w.rect(0, 0, this->w, h, 0, chart::filled(theme.background));
    if (!title.empty())
        w.text(8, title_y, title, chart::font(theme, title_font_size, theme.title_text, true),
               svg::Anchor::start);
    for (const Row& r : rows) {
        if (!r.highlight) continue;
        // The box reaches the description's end when there is one, otherwise the name's. It spans
        // from 5 left of r.x to 6 past that end, inset 2 from the row top and bottom.
        double end = r.description.empty() ? r.name_x + text::width(r.name, font_size, r.bold)
                                           : description_x + text::width(r.description, font_size);
        svg::Paint p = chart::filled(theme.note_fill);
        p.stroke = theme.note_border;
        w.rect(r.x - 5, r.y - row_h / 2 + 2, end - r.x + 11, row_h - 4, 4, p);
    }
    svg::Paint line;
    line.stroke = theme.line;
    line.stroke_width = 1.2;
    // Each connector is one vertical line, plus a horizontal tick from it to each joined entry's x
    // end.
    for (const Connector& c : connectors) {
        w.line({c.x, c.y0}, {c.x, c.y1}, line);
        for (const auto& [y, x] : c.ticks)
            w.line({c.x, y}, {x, y}, line);
    }
    for (const Row& r : rows) {
        // Text colour is chosen against the row's actual backdrop, which is the note fill on
        // highlighted rows.
        std::string back = r.highlight ? theme.note_fill : theme.background;
        switch (r.icon) {
        case Icon::none:
            break;
        case Icon::folder:
            folder_icon(w, r.x, r.y, theme);
            break;
        case Icon::file:
            file_icon(w, r.x, r.y, theme, "");
            break;
        case Icon::named: {
            // A polynomial hash taken mod 12 picks the tint, so a name always gets the same
            // colour. For "ab": 97*31+98 = 3105, and 3105 % 12 = 9.
            size_t hash = 0;
            for (char c : r.icon_name)
                hash = hash * 31 + static_cast<unsigned char>(c);
            std::string tint =
                chart::mix(chart::series_color(theme, hash % 12), theme.background, 0.25);
            file_icon(w, r.x, r.y, theme, tint);
            // The icon's initial: the first letter after any "pack:" prefix.
            std::string_view name = r.icon_name;
            if (size_t colon = name.find(':'); colon != std::string_view::npos)
                name = name.substr(colon + 1);
            // A name whose first byte after the prefix is not a letter or digit gets no initial.
            if (!name.empty() && std::isalnum(static_cast<unsigned char>(name[0]))) {
                std::string initial(
                    1, static_cast<char>(std::toupper(static_cast<unsigned char>(name[0]))));
                // x+8 is the middle of the page, which runs from x+2 to x+14.
                w.text(r.x + 8, r.y + 2 + text::baseline_offset(8) - 1, initial,
                       chart::font(theme, 8, chart::text_on(theme, tint), true),
                       svg::Anchor::middle);
            }
            break;
        }
        }
        w.text(r.name_x, r.y + text::baseline_offset(font_size), r.name,
               chart::font(theme, font_size, chart::text_on(theme, back), r.bold),
               svg::Anchor::start);
        // Every description starts at the shared description_x, so descriptions form one column.
        if (!r.description.empty()) {
            svg::Font f = chart::font(theme, font_size, chart::text_on(theme, back));
            f.italic = true;
            f.opacity = 0.7;
            w.text(description_x, r.y + text::baseline_offset(font_size), r.description, f,
                   svg::Anchor::start);
        }
    }
    return w.finish();
}

} // namespace mermaid::treeview
