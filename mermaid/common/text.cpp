#include "common/text.h"

#include <algorithm>

namespace mermaid::text {
namespace {

struct WidthRange {
    char32_t first;
    char32_t last;
    int offset;
};
#include "common/font_widths.inc"

// Noto Color Emoji's advance: 2550 of 2048 units per em.
constexpr int kEmojiAdvance = 1245;

int advance(char32_t c, bool bold) {
    const short* table = bold ? kBoldWidths : kRegularWidths;
    for (const WidthRange& r : kWidthRanges) {
        if (c >= r.first && c <= r.last) {
            int w = table[r.offset + (c - r.first)];
            if (w >= 0) return w;
            break;
        }
    }
    if (c == '\t') return 4 * table[0];
    if (c < 0x20 || (c >= 0x300 && c < 0x370) || c == 0x200B || c == 0xFE0F) return 0;
    // Emoji come from the colour emoji font, whose glyphs are wider than one em.
    if (is_emoji(c)) return kEmojiAdvance;
    // East Asian scripts are drawn by fallback fonts at about one em.
    if (c >= 0x1100) return 1000;
    return 600;
}

} // namespace

char32_t next_code_point(std::string_view s, size_t& i) {
    unsigned char b = static_cast<unsigned char>(s[i]);
    int len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    if (len == 0 || i + len > s.size()) {
        ++i;
        return 0xFFFD;
    }
    char32_t c = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
    for (int k = 1; k < len; ++k) {
        unsigned char n = static_cast<unsigned char>(s[i + k]);
        if ((n & 0xC0) != 0x80) {
            ++i;
            return 0xFFFD;
        }
        c = (c << 6) | (n & 0x3F);
    }
    i += len;
    return c;
}

namespace {

// Measures s starting in the given boldness, which the bold markers in s switch.
double measure(std::string_view s, double font_size, bool& bold) {
    long units = 0;
    bool joined = false;    // the previous code point was a zero-width joiner
    bool open_flag = false; // a regional indicator waits for its pair
    for (size_t i = 0; i < s.size();) {
        char32_t c = next_code_point(s, i);
        if (c == 0x200D) {
            joined = true;
            continue;
        }
        bool regional = c >= 0x1F1E6 && c <= 0x1F1FF;
        if (joined || joins_previous(c) || (regional && open_flag)) {
            joined = false;
            open_flag = false;
            continue;
        }
        open_flag = regional;
        if (c == kBoldMark) bold = !bold;
        if (c == kBoldMark || c == kItalicMark) continue;
        units += advance(c, bold);
    }
    return units * font_size / 1000.0;
}

// Starts each line with the markers that are switched on where it begins, so that every
// line can be drawn on its own.
void carry_markers(std::vector<std::string>& lines) {
    bool bold = false, italic = false;
    for (std::string& line : lines) {
        std::string prefix;
        if (bold) prefix += kBold;
        if (italic) prefix += kItalic;
        for (size_t i = 0; i < line.size();) {
            char32_t c = next_code_point(line, i);
            if (c == kBoldMark) bold = !bold;
            if (c == kItalicMark) italic = !italic;
        }
        if (!prefix.empty()) line.insert(0, prefix);
    }
}

} // namespace

double width(std::string_view s, double font_size, bool bold) {
    return measure(s, font_size, bold);
}

bool is_emoji(char32_t c) {
    return (c >= 0x1F300 && c <= 0x1FAFF) || (c >= 0x2600 && c <= 0x27BF) ||
           (c >= 0x1F000 && c <= 0x1F2FF) || (c >= 0x2B00 && c <= 0x2BFF) || c == 0x231A ||
           c == 0x231B || c == 0x23F0 || c == 0x23F3 || (c >= 0x23E9 && c <= 0x23EC);
}

bool joins_previous(char32_t c) {
    return (c >= 0x1F3FB && c <= 0x1F3FF) || c == 0x20E3 || (c >= 0xFE00 && c <= 0xFE0F) ||
           (c >= 0xE0020 && c <= 0xE007F);
}

std::vector<Run> emoji_runs(std::string_view s) {
    std::vector<Run> runs;
    size_t text_start = 0;
    for (size_t i = 0; i < s.size();) {
        size_t start = i;
        char32_t c = next_code_point(s, i);
        bool regional = c >= 0x1F1E6 && c <= 0x1F1FF;
        if (!is_emoji(c) && !regional) continue;
        // The cluster: joined code points, and a second regional indicator.
        size_t end = i;
        bool joined = false, flag_open = regional;
        while (end < s.size()) {
            size_t k = end;
            char32_t n = next_code_point(s, k);
            if (n == 0x200D) {
                joined = true;
            } else if (joined || joins_previous(n) || (flag_open && n >= 0x1F1E6 && n <= 0x1F1FF)) {
                joined = false;
                flag_open = false;
            } else {
                break;
            }
            end = k;
        }
        if (regional && end == i) continue; // a lone regional indicator is text
        if (start > text_start) runs.push_back({s.substr(text_start, start - text_start), false});
        runs.push_back({s.substr(start, end - start), true});
        i = text_start = end;
    }
    if (text_start < s.size()) runs.push_back({s.substr(text_start), false});
    return runs;
}

double line_height(double font_size) {
    return font_size * 1.4;
}

double baseline_offset(double font_size) {
    // Centre the ink between ascent and descent rather than the em box.
    return (kFontAscent - kFontDescent) / 2000.0 * font_size;
}

std::vector<std::string> wrap(std::string_view s, double font_size, double max_width, bool bold) {
    std::vector<std::string> out;
    bool state = bold; // boldness where the next word starts
    auto wrap_line = [&](std::string_view line) {
        std::string current;
        double current_w = 0;
        size_t i = 0;
        size_t before = out.size();
        while (i <= line.size()) {
            size_t end = line.find(' ', i);
            if (end == std::string_view::npos) end = line.size();
            std::string_view word = line.substr(i, end - i);
            i = end + 1;
            if (word.empty() && end != line.size()) continue;
            double space_w = width(" ", font_size, state);
            bool after = state;
            double w = measure(word, font_size, after);
            if (!current.empty() && current_w + space_w + w <= max_width) {
                current += ' ';
                current += word;
                current_w += space_w + w;
                state = after;
                continue;
            }
            if (!current.empty()) out.push_back(std::move(current));
            current.clear();
            current_w = 0;
            // A word wider than the line breaks between characters.
            size_t k = 0;
            while (k < word.size()) {
                size_t start = k;
                char32_t c = next_code_point(word, k);
                if (c == kBoldMark) state = !state;
                double cw =
                    c == kBoldMark || c == kItalicMark ? 0 : advance(c, state) * font_size / 1000.0;
                if (!current.empty() && current_w + cw > max_width) {
                    out.push_back(std::move(current));
                    current.clear();
                    current_w = 0;
                }
                current.append(word.substr(start, k - start));
                current_w += cw;
            }
        }
        if (!current.empty() || out.size() == before) out.push_back(std::move(current));
    };
    size_t start = 0;
    while (true) {
        size_t nl = s.find('\n', start);
        wrap_line(
            s.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start));
        if (nl == std::string_view::npos) break;
        start = nl + 1;
    }
    carry_markers(out);
    return out;
}

Block block(std::string_view s, double font_size, double max_width, bool bold) {
    Block b;
    b.lines = wrap(s, font_size, max_width, bold);
    for (const std::string& l : b.lines)
        b.width = std::max(b.width, width(l, font_size, bold));
    b.height = b.lines.size() * line_height(font_size);
    return b;
}

} // namespace mermaid::text
