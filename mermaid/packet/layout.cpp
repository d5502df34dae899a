// Places a packet's fields in rows of 32 bit cells. A field that crosses the end of a row
// goes on in the next one; a name too wide for its box is set smaller and then wrapped,
// and its row grows to hold it.
#include "common/text.h"
#include "packet/model.h"

#include <algorithm>
#include <cmath>

namespace mermaid::packet {
namespace {

constexpr double kBitWidth = 32;
constexpr double kRowHeight = 32;
constexpr double kGap = 4;       // between neighbouring boxes
constexpr double kBitsBand = 14; // above each row, for the bit numbers
constexpr double kTextPad = 2;
constexpr double kMinFontSize = 8;

} // namespace

std::unique_ptr<Layout> Packet::layout(const LayoutConfig& config, const Theme& theme) const {
    auto l = std::make_unique<PacketLayout>();
    const double pad = config.diagram_padding;
    const double fs = theme.font_size;
    l->bit_font_size = std::max(8.0, theme.small_font_size - 2);
    l->title = title;
    l->title_font_size = theme.title_font_size;
    double y = pad;
    if (!title.empty()) {
        l->title_y = y + text::line_height(l->title_font_size) / 2 +
                     text::baseline_offset(l->title_font_size);
        y += text::line_height(l->title_font_size) + 8;
    }
    const double row_width = kBitsPerRow * kBitWidth;
    l->w = std::ceil(std::max(row_width, text::width(title, l->title_font_size, true)) + 2 * pad);
    l->title_x = l->w / 2;

    // Cut the fields at row ends, keeping each piece's row.
    std::vector<std::pair<long, Box>> pieces;
    for (const Field& f : fields)
        for (long b = f.start; b <= f.end;) {
            long row = b / kBitsPerRow;
            long last = std::min(f.end, (row + 1) * kBitsPerRow - 1);
            Box box;
            box.first_bit = b;
            box.last_bit = last;
            box.x = pad + (b % kBitsPerRow) * kBitWidth;
            box.w = (last - b + 1) * kBitWidth - kGap;
            // Narrow boxes (single bits) get smaller type before their names wrap.
            double room = box.w - 2 * kTextPad;
            double natural = text::width(f.label, fs);
            box.font_size = natural > room ? std::max(kMinFontSize, fs * room / natural) : fs;
            box.font_size = std::floor(box.font_size * 2) / 2;
            box.lines = text::wrap(f.label, box.font_size, room);
            pieces.emplace_back(row, std::move(box));
            b = last + 1;
        }

    // Each row is as tall as its tallest name needs.
    size_t i = 0;
    while (i < pieces.size()) {
        long row = pieces[i].first;
        size_t j = i;
        double h = kRowHeight;
        for (; j < pieces.size() && pieces[j].first == row; ++j) {
            const Box& b = pieces[j].second;
            h = std::max(h, b.lines.size() * text::line_height(b.font_size) + 2 * kTextPad);
        }
        y += kBitsBand;
        for (size_t k = i; k < j; ++k) {
            Box& b = pieces[k].second;
            b.y = y;
            b.h = h;
            l->boxes.push_back(std::move(b));
        }
        y += h + kGap;
        i = j;
    }
    l->h = std::ceil(y + pad);
    return l;
}

} // namespace mermaid::packet
