// A packet diagram: contiguous bit fields of a network packet (or any binary record),
// drawn as rows of 32 bits.
#pragma once

#include "mermaid/mermaid.h"

#include <string>
#include <vector>

namespace mermaid {
struct Source;
}

namespace mermaid::packet {

constexpr int kBitsPerRow = 32;
// The most bits one diagram may describe (about 300 rows), which bounds its size.
constexpr long kMaxBits = 10000;

struct Field {
    long start = 0, end = 0; // bit numbers, both inclusive
    std::string label;
};

class Packet : public Diagram {
public:
    std::string title;
    std::vector<Field> fields; // in order, each starting where the one before ended

    std::string_view family() const override { return "packet"; }
    std::unique_ptr<Layout> layout(const LayoutConfig& config, const Theme& theme) const override;
};

// One row's part of a field: a field that crosses a row boundary has a box in each row.
struct Box {
    double x = 0, y = 0, w = 0, h = 0;
    long first_bit = 0, last_bit = 0;
    std::vector<std::string> lines;
    double font_size = 14;
};

class PacketLayout : public Layout {
public:
    double w = 0, h = 0;
    std::string title;
    double title_x = 0, title_y = 0, title_font_size = 18;
    std::vector<Box> boxes;
    double bit_font_size = 10;
    double bit_gap = 4; // from a box's top to the baseline of its bit numbers

    double width() const override { return w; }
    double height() const override { return h; }
    std::string svg(const Theme& theme) const override;
};

ParseResult parse(const Source& source);

} // namespace mermaid::packet
