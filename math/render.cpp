// The public entry points: parse, lay out, draw.
#include "math/math.h"

#include "font/font.h"
#include "layout/layout.h"
#include "parse/atoms.h"
#include "svg/svg.h"

#include <cmath>

namespace math {

class Formula {
public:
    std::shared_ptr<const font::Font> font;
    layout::Box root;
    double px = 16;
};

Result typeset(std::string_view latex, const Options& options) {
    Result result;
    std::string font_error;
    auto font = font::Font::load(options.font_path, &font_error);
    if (!font) {
        result.error = {0, font_error};
        return result;
    }
    parse::List list;
    parse::ParseError perr;
    if (!parse::parse(latex, list, perr)) {
        result.error = {perr.offset, perr.message};
        return result;
    }
    auto formula = std::make_shared<Formula>();
    formula->font = font;
    formula->px = options.font_size > 0 ? options.font_size : 16;
    try {
        formula->root = layout::lay_out(list, *font, options.display);
    } catch (const layout::LayoutError& e) {
        result.error = {e.offset, e.message};
        return result;
    }
    result.formula = std::move(formula);
    return result;
}

Metrics metrics(const Formula& f) {
    double k = f.px / f.font->units_per_em();
    // The drawing rounds its top and bottom outwards to whole pixels; the metrics match it,
    // so a caller that aligns the baseline gets the picture's own.
    return {std::ceil(f.root.w * k), std::ceil(f.root.h * k), std::ceil(f.root.d * k)};
}

std::string render_svg(const Formula& f, const Palette& palette) {
    return svg::write(f.root, *f.font, f.px, palette.text);
}

std::string describe(const Error& error) {
    return std::to_string(error.offset) + ": " + error.message;
}

} // namespace math
