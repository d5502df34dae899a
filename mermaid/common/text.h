// Text measurement and line breaking with the diagram font's built-in width table, so
// that layout is the same on every machine and needs no display.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace mermaid::text {

// Markers inside a label's text that switch bold and italic on or off, for the emphasis
// of Markdown strings. They take no room, wrapping carries them over to the next line,
// and the SVG writer draws the runs between them as tspans.
constexpr char32_t kBoldMark = 0xE000;
constexpr char32_t kItalicMark = 0xE001;
inline constexpr std::string_view kBold = "\xEE\x80\x80";
inline constexpr std::string_view kItalic = "\xEE\x80\x81";

// Width in pixels of one line of UTF-8 text at the given font size.
double width(std::string_view utf8, double font_size, bool bold = false);
// Distance between baselines of consecutive lines.
double line_height(double font_size);
// From the vertical centre of a line to its baseline.
double baseline_offset(double font_size);

// Breaks text into lines: at every '\n', and wherever a line would grow wider than
// max_width, at a space if there is one, else between characters.
std::vector<std::string> wrap(std::string_view utf8, double font_size, double max_width,
                              bool bold = false);

// Decodes one code point at s[i] and advances i; invalid bytes give U+FFFD.
char32_t next_code_point(std::string_view s, size_t& i);

// Emoji, drawn from the colour emoji font.
bool is_emoji(char32_t c);
// Code points that join the glyph before them: skin tones, keycaps, variation selectors
// and tags.
bool joins_previous(char32_t c);

// A line cut into runs of plain text and single emoji (with everything joined to them:
// zero-width joiners and what they join, skin tones, the second flag letter).
struct Run {
    std::string_view text;
    bool emoji = false;
};
std::vector<Run> emoji_runs(std::string_view line);

struct Block {
    std::vector<std::string> lines;
    double width = 0;
    double height = 0;
};
// Wrapped lines with their overall size.
Block block(std::string_view utf8, double font_size, double max_width, bool bold = false);

} // namespace mermaid::text
