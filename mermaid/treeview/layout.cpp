// Places a tree view as a directory listing: one row per entry, indented by depth, with
// the lines that join each folder to its entries and the descriptions in a column of
// their own to the right of the longest name.
#include "common/text.h"
#include "treeview/model.h"

#include <algorithm>
#include <cmath>

namespace mermaid::treeview {
namespace {

constexpr double kIndent = 22;
constexpr double kIconW = 16, kIconGap = 6;
constexpr double kDescriptionGap = 28;

Icon icon_of(const TreeView& t, size_t i) {
    const Entry& e = t.entries[i];
    const std::string& configured = t.configured_icons[i];
    std::string_view chosen = !e.icon.empty() ? std::string_view(e.icon) : configured;
    if (chosen == "none") return Icon::none;
    if (chosen == "folder") return Icon::folder;
    if (chosen == "file") return Icon::file;
    if (!chosen.empty()) return Icon::named;
    if (!t.show_icons) return Icon::none;
    return e.folder ? Icon::folder : Icon::file;
}

} // namespace

std::unique_ptr<Layout> TreeView::layout(const LayoutConfig& config, const Theme& theme) const {
    auto l = std::make_unique<TreeViewLayout>();
    const double pad = config.diagram_padding;
    const double fs = theme.font_size;
    l->font_size = fs;
    l->row_h = std::ceil(text::line_height(fs) + 10);
    l->title = title;
    l->title_font_size = theme.title_font_size;
    double top = pad;
    if (!title.empty()) {
        l->title_y = pad + text::line_height(l->title_font_size) / 2 +
                     text::baseline_offset(l->title_font_size);
        top += text::line_height(l->title_font_size) + 8;
    }
    double right = pad;
    for (size_t i = 0; i < entries.size(); ++i) {
        const Entry& e = entries[i];
        Row r;
        r.y = top + (static_cast<double>(i) + 0.5) * l->row_h;
        r.x = pad + 4 + static_cast<double>(e.depth) * kIndent;
        r.icon = icon_of(*this, i);
        if (r.icon == Icon::named) r.icon_name = !e.icon.empty() ? e.icon : configured_icons[i];
        r.name_x = r.x + (r.icon == Icon::none ? 0 : kIconW + kIconGap);
        r.name = e.name;
        r.bold = e.folder;
        r.description = e.description;
        r.highlight = e.highlight;
        right = std::max(right, r.name_x + text::width(r.name, fs, r.bold));
        l->rows.push_back(std::move(r));
    }
    l->description_x = right + kDescriptionGap;
    double far = right;
    for (const Row& r : l->rows)
        if (!r.description.empty())
            far = std::max(far, l->description_x + text::width(r.description, fs));

    // One line down from each folder to its last entry, with a tick to every entry.
    for (size_t i = 0; i < entries.size(); ++i) {
        Connector c;
        for (size_t j = i + 1; j < entries.size() && entries[j].depth > entries[i].depth; ++j)
            if (entries[j].parent == i) c.ticks.emplace_back(l->rows[j].y, l->rows[j].x - 4);
        if (c.ticks.empty()) continue;
        c.x = l->rows[i].x + 7;
        c.y0 = l->rows[i].y + l->row_h * 0.35;
        c.y1 = c.ticks.back().first;
        l->connectors.push_back(std::move(c));
    }
    double title_w = title.empty() ? 0 : text::width(title, l->title_font_size, true);
    l->w = std::ceil(std::max(far + 6, pad + title_w) + pad);
    l->h = std::ceil(top + static_cast<double>(entries.size()) * l->row_h + pad);
    return l;
}

} // namespace mermaid::treeview
