#include "common/contrast.h"

#include <algorithm>
#include <cmath>

namespace mermaid {
namespace {

// A translucent fill as it shows over the picture's background.
Color over(const Color& fill, const Theme& theme) {
    auto bg = parse_color(theme.background);
    if (!bg || fill.alpha >= 1) return Color{fill.r, fill.g, fill.b, 1};
    double a = std::clamp(fill.alpha, 0.0, 1.0);
    auto mixc = [a](uint8_t f, uint8_t b) {
        return static_cast<uint8_t>(std::lround(f * a + b * (1 - a)));
    };
    return Color{mixc(fill.r, bg->r), mixc(fill.g, bg->g), mixc(fill.b, bg->b), 1};
}

} // namespace

std::string text_on_fill(const Theme& theme, const Color& fill, std::string_view normal) {
    Color shown = over(fill, theme);
    std::string best(normal);
    auto n = parse_color(normal);
    double best_contrast = n ? contrast(shown, *n) : 0;
    for (const std::string* candidate : {&theme.text, &theme.background}) {
        auto c = parse_color(*candidate);
        if (!c) continue;
        double k = contrast(shown, *c);
        if (k > best_contrast + 1e-9) {
            best_contrast = k;
            best = *candidate;
        }
    }
    return best;
}

std::string text_on_fill(const Theme& theme, std::string_view fill, std::string_view normal) {
    auto f = parse_color(fill);
    if (!f) return std::string(normal);
    return text_on_fill(theme, *f, normal);
}

std::string text_on_style(const Theme& theme, const Style& style, std::string_view normal) {
    if (style.color) return style.color->hex();
    return text_on_optional(theme, style.fill, normal);
}

std::string text_on_optional(const Theme& theme, const std::optional<Color>& fill,
                             std::string_view normal) {
    if (!fill) return std::string(normal);
    return text_on_fill(theme, *fill, normal);
}

} // namespace mermaid
