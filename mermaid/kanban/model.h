// A kanban board: columns side by side, each with its cards top to bottom; a card may
// carry who it is assigned to, a ticket number and a priority.
#pragma once

#include "mermaid/mermaid.h"

#include <string>
#include <vector>

namespace mermaid {
struct Source;
}

namespace mermaid::kanban {

enum class Priority { none, very_low, low, high, very_high };

struct Card {
    std::string id;
    std::string text; // '\n' separates lines
    std::string assigned;
    std::string ticket;
    Priority priority = Priority::none;
    std::string icon;                 // accepted; icon fonts are not drawn
    std::vector<std::string> classes; // accepted; there are no style sheets to apply
};

struct Column {
    std::string id;
    std::string title;
    std::vector<Card> cards;
};

class Board : public Diagram {
public:
    std::vector<Column> columns;

    std::string_view family() const override { return "kanban"; }
    std::unique_ptr<Layout> layout(const LayoutConfig& config, const Theme& theme) const override;
};

struct PlacedCard {
    double x = 0, y = 0, w = 0, h = 0;
    std::vector<std::string> lines;
    std::string ticket, assigned; // on the card's last line, left and right
    Priority priority = Priority::none;
};

struct PlacedColumn {
    double x = 0, y = 0, w = 0, h = 0;
    std::vector<std::string> title;
    std::vector<PlacedCard> cards;
};

class BoardLayout : public Layout {
public:
    double w = 0, h = 0;
    std::vector<PlacedColumn> columns;
    double font_size = 14, small_font_size = 12;

    double width() const override { return w; }
    double height() const override { return h; }
    std::string svg(const Theme& theme) const override;
};

ParseResult parse(const Source& source);

} // namespace mermaid::kanban
