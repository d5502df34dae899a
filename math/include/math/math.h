// A typesetter for the LaTeX mathematics that Markdown documents use, without a display.
//
//   auto set = math::typeset("\\frac{a}{b}", {.display = true});   // formula or error
//   if (set) std::string svg = math::render_svg(*set.formula, math::Palette::light());
//
// Layout follows TeX's rules with the parameters of the OpenType MATH table of Latin Modern
// Math, read through HarfBuzz. A formula is laid out once and drawn in any palette; the
// metrics give its baseline so inline formulas sit on the text's baseline.
// The functions may be called from several threads at once.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace math {

// Inputs longer than this (bytes) are refused; so is nesting deeper than kMaxDepth groups.
inline constexpr std::size_t kMaxInput = 16 * 1024;
inline constexpr int kMaxDepth = 48;

// Where Debian's fonts-lmodern puts the math font.
inline constexpr const char* kDefaultFontPath =
    "/usr/share/texmf/fonts/opentype/public/lm-math/latinmodern-math.otf";

struct Options {
    bool display = false;  // display style (centred block) rather than text style (inline)
    double font_size = 16; // pixels per em
    std::string font_path = kDefaultFontPath;
};

struct Error {
    std::size_t offset = 0; // byte offset in the source where the fault was found
    std::string message;    // for people (Turkish, like the rest of the interface)
};

// Sizes in pixels. The baseline is `ascent` below the top of the picture.
struct Metrics {
    double width = 0;
    double ascent = 0;
    double descent = 0;
};

class Formula; // laid out, immutable, ready to draw

struct Result {
    std::shared_ptr<const Formula> formula; // null on error
    Error error;
    explicit operator bool() const { return formula != nullptr; }
};

Result typeset(std::string_view latex, const Options& options = {});

Metrics metrics(const Formula& formula);

struct Palette {
    std::string text; // #rrggbb, used where the source names no colour
    static Palette light() { return {"#1D1D1F"}; }
    static Palette dark() { return {"#E6E9EF"}; }
};

// An SVG document (width, height and viewBox on the <svg> tag) with every glyph as a path,
// using only what QtSvg draws: paths, rects and #rrggbb fills.
std::string render_svg(const Formula& formula, const Palette& palette);

// "offset: message", for logs and tools.
std::string describe(const Error& error);

} // namespace math
