// A tree view: files and folders nested by indentation, as a directory listing shows them,
// with optional icons and descriptions.
#pragma once

#include "mermaid/mermaid.h"

#include <string>
#include <vector>

namespace mermaid {
struct Source;
}

namespace mermaid::treeview {

enum class Icon { none, folder, file, named };

struct Entry {
    std::string name;
    bool folder = false;     // written with a trailing '/' or holding entries
    std::string icon;        // from icon(...): a name, "none", or empty when not given
    std::string description; // after "##"
    bool highlight = false;  // :::highlight
    size_t depth = 0;
    size_t parent = kNoParent; // index of the entry it is in
    static constexpr size_t kNoParent = static_cast<size_t>(-1);
};

class TreeView : public Diagram {
public:
    std::string title;
    std::vector<Entry> entries; // in source order, every parent before its entries
    bool show_icons = false;    // default file and folder icons for every entry
    // Icon names the configuration gives by file name or extension, looked up per entry.
    std::vector<std::string> configured_icons; // per entry; empty when none

    std::string_view family() const override { return "treeView"; }
    std::unique_ptr<Layout> layout(const LayoutConfig& config, const Theme& theme) const override;
};

struct Row {
    double y = 0; // centre
    double x = 0; // where the icon (or the name) starts
    double name_x = 0;
    Icon icon = Icon::none;
    std::string icon_name; // for Icon::named
    std::string name;
    bool bold = false;
    std::string description;
    bool highlight = false;
};

struct Connector {
    double x = 0, y0 = 0, y1 = 0;                 // the vertical line
    std::vector<std::pair<double, double>> ticks; // (y, x end) for each entry it joins
};

class TreeViewLayout : public Layout {
public:
    double w = 0, h = 0;
    std::string title;
    double title_y = 0, title_font_size = 18;
    double font_size = 14, row_h = 28, description_x = 0;
    std::vector<Row> rows;
    std::vector<Connector> connectors;

    double width() const override { return w; }
    double height() const override { return h; }
    std::string svg(const Theme& theme) const override;
};

ParseResult parse(const Source& source);

} // namespace mermaid::treeview
