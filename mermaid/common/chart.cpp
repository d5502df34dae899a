#include "common/chart.h"

#include "common/style.h"
#include "common/text.h"

#include <cmath>

namespace mermaid::chart {

const std::string& series_color(const Theme& theme, size_t i) {
    static const std::string fallback = "#808080";
    if (theme.chart_colors.empty()) return fallback;
    return theme.chart_colors[i % theme.chart_colors.size()];
}

std::string text_on(const Theme& theme, std::string_view fill) {
    return text_on_fill(theme, fill, theme.text);
}

std::string mix(std::string_view a, std::string_view b, double t) {
    auto ca = parse_color(a), cb = parse_color(b);
    if (!ca || !cb) return std::string(a);
    auto lerp = [t](uint8_t x, uint8_t y) {
        return static_cast<uint8_t>(std::lround(x + (y - x) * t));
    };
    Color c{lerp(ca->r, cb->r), lerp(ca->g, cb->g), lerp(ca->b, cb->b), 1};
    return c.hex();
}

svg::Paint filled(std::string color) {
    svg::Paint p;
    p.fill = std::move(color);
    return p;
}

svg::Font font(const Theme& theme, double size, std::string color, bool bold) {
    svg::Font f;
    f.family = theme.font_family;
    f.size = size;
    f.color = std::move(color);
    f.bold = bold;
    return f;
}

void centred_lines(svg::Writer& w, const std::vector<std::string>& lines, double cx, double cy,
                   const svg::Font& f) {
    double lh = text::line_height(f.size);
    double y = cy - lh * lines.size() / 2 + lh / 2 + text::baseline_offset(f.size);
    for (const std::string& l : lines) {
        w.text(cx, y, l, f, svg::Anchor::middle);
        y += lh;
    }
}

} // namespace mermaid::chart
