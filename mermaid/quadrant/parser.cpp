// The quadrant chart grammar: title, x-axis and y-axis ("low --> high"), quadrant-1 to
// quadrant-4, classDef lines and points "name[:::class]: [x, y] style, style".
#include "common/lines.h"
#include "quadrant/model.h"

namespace mermaid::quadrant {
namespace {

struct Failure {
    size_t offset;
    std::string message;
};

// A text that may be given in double quotes.
std::string unquote(std::string_view s) {
    s = trim_spaces(s);
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"') s = s.substr(1, s.size() - 2);
    return std::string(s);
}

// "radius: 10, color: #ff0000, stroke-color: #00f, stroke-width: 2px"
std::optional<Failure> parse_point_style(std::string_view s, size_t offset, PointStyle& out) {
    size_t start = 0;
    while (start < s.size()) {
        size_t comma = s.find(',', start);
        if (comma == std::string_view::npos) comma = s.size();
        std::string_view item = trim_spaces(s.substr(start, comma - start));
        size_t first = s.find_first_not_of(" \t", start);
        size_t item_offset = offset + (first == std::string_view::npos ? start : first);
        start = comma + 1;
        if (item.empty()) return Failure{item_offset, "expected a style such as radius: 10"};
        size_t colon = item.find(':');
        if (colon == std::string_view::npos)
            return Failure{item_offset, "expected \":\" and a value after the style's name"};
        std::string_view key = trim_spaces(item.substr(0, colon));
        std::string_view value = trim_spaces(item.substr(colon + 1));
        if (key == "color" || key == "stroke-color") {
            auto c = parse_color(value);
            if (!c) return Failure{item_offset, "\"" + std::string(value) + "\" is not a colour"};
            (key == "color" ? out.fill : out.stroke) = c;
        } else if (key == "radius" || key == "stroke-width") {
            if (key == "stroke-width" && value.size() > 2 && value.substr(value.size() - 2) == "px")
                value.remove_suffix(2);
            double v = 0;
            if (!parse_number(value, v) || v < 0 || v > 100)
                return Failure{item_offset, "expected a size in pixels from 0 to 100"};
            (key == "radius" ? out.radius : out.stroke_width) = v;
        } else {
            return Failure{item_offset, "unknown point style \"" + std::string(key) +
                                            "\"; radius, color, stroke-color and stroke-width "
                                            "can be set"};
        }
    }
    return std::nullopt;
}

void axis(std::string_view rest, std::string& low, std::string& high) {
    size_t arrow = rest.find("-->");
    if (arrow == std::string_view::npos) {
        low = unquote(rest);
        high.clear();
        return;
    }
    low = unquote(rest.substr(0, arrow));
    high = unquote(rest.substr(arrow + 3));
}

} // namespace

void PointStyle::merge(const PointStyle& over) {
    if (over.fill) fill = over.fill;
    if (over.stroke) stroke = over.stroke;
    if (over.radius) radius = over.radius;
    if (over.stroke_width) stroke_width = over.stroke_width;
}

ParseResult parse(const Source& source) {
    ParseResult result;
    auto chart = std::make_unique<QuadrantChart>();
    chart->title = source.title;
    auto fail = [&](size_t offset, std::string message) {
        result.error = source.error_at(offset, std::move(message));
        return std::move(result);
    };
    std::vector<Line> lines = content_lines(source);
    size_t header_end = source.text.find('\n', source.keyword_offset());
    for (size_t i = 0; i < lines.size(); ++i) {
        const Line& line = lines[i];
        std::string_view t = line.text;
        if (line.offset < header_end)
            return fail(line.offset, "expected a new line after \"quadrantChart\"");
        if (skip_accessibility(lines, i)) continue;
        if (starts_with_word(t, "title")) {
            chart->title = unquote(after_word(t, "title"));
            continue;
        }
        if (starts_with_word(t, "x-axis")) {
            axis(after_word(t, "x-axis"), chart->x_left, chart->x_right);
            continue;
        }
        if (starts_with_word(t, "y-axis")) {
            axis(after_word(t, "y-axis"), chart->y_bottom, chart->y_top);
            continue;
        }
        if (t.size() > 9 && t.substr(0, 9) == "quadrant-" && t[9] >= '1' && t[9] <= '4' &&
            starts_with_word(t, t.substr(0, 10))) {
            chart->quadrants[t[9] - '1'] = unquote(after_word(t, t.substr(0, 10)));
            continue;
        }
        if (starts_with_word(t, "classDef")) {
            std::string_view rest = after_word(t, "classDef");
            size_t sp = rest.find_first_of(" \t");
            if (rest.empty() || sp == std::string_view::npos)
                return fail(line.offset, "expected a class name and its styles after classDef");
            std::string name(rest.substr(0, sp));
            std::string_view styles = trim_spaces(rest.substr(sp));
            PointStyle style;
            if (auto f = parse_point_style(styles, line.offset + (t.size() - styles.size()), style))
                return fail(f->offset, f->message);
            chart->classes[name] = style;
            continue;
        }
        // A point: name[:::class]: [x, y] styles
        size_t bracket = t.find('[');
        size_t colon = bracket == std::string_view::npos ? t.rfind(':') : t.rfind(':', bracket);
        if (colon == std::string_view::npos || bracket == std::string_view::npos ||
            trim_spaces(t.substr(colon + 1, bracket - colon - 1)).size() != 0)
            return fail(line.offset, (colon == std::string_view::npos ? unknown_word(t) : "") +
                                         "expected a point \"name: [x, y]\" or a keyword such as "
                                         "title, x-axis, y-axis or quadrant-1");
        DataPoint p;
        std::string_view name = t.substr(0, colon);
        size_t cls = name.find(":::");
        if (cls != std::string_view::npos) {
            p.class_name = std::string(trim_spaces(name.substr(cls + 3)));
            name = name.substr(0, cls);
        }
        p.name = unquote(name);
        if (p.name.empty()) return fail(line.offset, "the point has no name");
        size_t close = t.find(']', bracket);
        if (close == std::string_view::npos)
            return fail(line.offset + bracket, "the coordinates' closing \"]\" is missing");
        std::string_view coords = t.substr(bracket + 1, close - bracket - 1);
        size_t comma = coords.find(',');
        if (comma == std::string_view::npos ||
            !parse_number(trim_spaces(coords.substr(0, comma)), p.x) ||
            !parse_number(trim_spaces(coords.substr(comma + 1)), p.y))
            return fail(line.offset + bracket + 1, "expected two numbers: [x, y]");
        if (p.x < 0 || p.x > 1 || p.y < 0 || p.y > 1)
            return fail(line.offset + bracket + 1, "a point's coordinates run from 0 to 1");
        std::string_view styles = trim_spaces(t.substr(close + 1));
        if (!styles.empty())
            if (auto f =
                    parse_point_style(styles, line.offset + (t.size() - styles.size()), p.style))
                return fail(f->offset, f->message);
        chart->points.push_back(std::move(p));
    }
    result.diagram = std::move(chart);
    return result;
}

} // namespace mermaid::quadrant
