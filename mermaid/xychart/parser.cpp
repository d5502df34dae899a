// The XY chart grammar: "xychart-beta [horizontal|vertical]", then title, x-axis
// ("title" [categories] or "title" min --> max), y-axis ("title" [min --> max]) and
// bar/line series ("name" [values]).
#include "common/config.h"
#include "common/lines.h"
#include "common/style.h"
#include "xychart/model.h"

#include <algorithm>

namespace mermaid::xychart {
namespace {

struct Failure {
    size_t offset;
    std::string message;
};

// A leading title: "quoted text" or plain words; `rest` is what follows it.
std::string take_title(std::string_view& s) {
    s = trim_spaces(s);
    if (!s.empty() && s[0] == '"') {
        size_t close = s.find('"', 1);
        if (close != std::string_view::npos) {
            std::string t(s.substr(1, close - 1));
            s = trim_spaces(s.substr(close + 1));
            return t;
        }
    }
    return "";
}

// "[a, "b c", d]" into its items. False when the brackets are not right.
bool split_list(std::string_view s, std::vector<std::string>& items) {
    s = trim_spaces(s);
    if (s.size() < 2 || s.front() != '[' || s.back() != ']') return false;
    s = s.substr(1, s.size() - 2);
    if (trim_spaces(s).empty()) return true;
    std::string current;
    bool quoted = false;
    for (char c : s) {
        if (c == '"') {
            quoted = !quoted;
            continue;
        }
        if (c == ',' && !quoted) {
            items.emplace_back(trim_spaces(current));
            current.clear();
            continue;
        }
        current += c;
    }
    if (quoted) return false;
    items.emplace_back(trim_spaces(current));
    return true;
}

bool parse_range(std::string_view s, Range& r) {
    size_t arrow = s.find("-->");
    if (arrow == std::string_view::npos) return false;
    return parse_number(trim_spaces(s.substr(0, arrow)), r.min) &&
           parse_number(trim_spaces(s.substr(arrow + 3)), r.max) && r.min < r.max;
}

std::optional<Failure> parse_axis(std::string_view rest, size_t offset, bool x_axis,
                                  XYChart& chart) {
    std::string_view s = rest;
    std::string title = take_title(s);
    size_t at = offset + (rest.size() - s.size());
    if (x_axis && s.find('[') != std::string_view::npos) {
        size_t bracket = s.find('[');
        if (title.empty()) title = std::string(trim_spaces(s.substr(0, bracket)));
        std::vector<std::string> items;
        if (!split_list(s.substr(bracket), items))
            return Failure{at + bracket, "expected categories in brackets: [a, b, c]"};
        chart.x_title = title;
        chart.categories = std::move(items);
        chart.x_range.reset();
        return std::nullopt;
    }
    size_t arrow = s.find("-->");
    Range r;
    if (arrow != std::string_view::npos) {
        // An unquoted title is everything before the range's first number.
        std::string_view before = trim_spaces(s.substr(0, arrow));
        size_t sp = before.find_last_of(" \t");
        if (title.empty() && sp != std::string_view::npos) {
            title = std::string(trim_spaces(before.substr(0, sp)));
            s = trim_spaces(s.substr(sp));
            at = offset + (rest.size() - s.size());
        }
        if (!parse_range(s, r))
            return Failure{at, "expected a range of two numbers, smaller first: 0 --> 100"};
        (x_axis ? chart.x_range : chart.y_range) = r;
        if (x_axis) chart.categories.clear();
    } else {
        if (title.empty())
            title = std::string(trim_spaces(s));
        else if (!s.empty())
            return Failure{at, "expected a range (0 --> 100) after the axis title"};
    }
    (x_axis ? chart.x_title : chart.y_title) = title;
    return std::nullopt;
}

} // namespace

size_t XYChart::count() const {
    if (!categories.empty()) return categories.size();
    size_t n = 0;
    for (const Series& s : series)
        n = std::max(n, s.values.size());
    return n;
}

ParseResult parse(const Source& source) {
    ParseResult result;
    auto chart = std::make_unique<XYChart>();
    chart->title = source.title;
    auto fail = [&](size_t offset, std::string message) {
        result.error = source.error_at(offset, std::move(message));
        return std::move(result);
    };
    chart->show_data_labels = config_flag(source, "showDataLabel", false);
    if (auto palette = config_value(source, "plotColorPalette")) {
        std::string_view p = *palette;
        size_t start = 0;
        while (start <= p.size()) {
            size_t comma = p.find(',', start);
            if (comma == std::string_view::npos) comma = p.size();
            if (auto c = parse_color(trim_spaces(p.substr(start, comma - start))))
                chart->palette.push_back(c->hex());
            start = comma + 1;
        }
    }

    std::vector<Line> lines = content_lines(source);
    size_t header_end = source.text.find('\n', source.keyword_offset());
    for (size_t i = 0; i < lines.size(); ++i) {
        const Line& line = lines[i];
        std::string_view t = line.text;
        if (line.offset < header_end) {
            if (t == "horizontal" || t == "vertical") {
                chart->horizontal = t == "horizontal";
                continue;
            }
            return fail(line.offset, "expected \"horizontal\", \"vertical\" or a new line");
        }
        if (skip_accessibility(lines, i)) continue;
        if (starts_with_word(t, "title")) {
            std::string_view rest = after_word(t, "title");
            std::string_view after = rest;
            std::string title = take_title(after);
            chart->title = title.empty() && after == rest ? std::string(rest) : title;
            continue;
        }
        bool x = starts_with_word(t, "x-axis"), y = starts_with_word(t, "y-axis");
        if (x || y) {
            std::string_view rest = after_word(t, x ? "x-axis" : "y-axis");
            if (auto f = parse_axis(rest, line.offset + (t.size() - rest.size()), x, *chart))
                return fail(f->offset, f->message);
            continue;
        }
        bool bar = starts_with_word(t, "bar");
        if (bar || starts_with_word(t, "line")) {
            Series s;
            s.bar = bar;
            std::string_view rest = after_word(t, bar ? "bar" : "line");
            s.name = take_title(rest);
            size_t at = line.offset + (t.size() - rest.size());
            std::vector<std::string> items;
            if (!split_list(rest, items) || items.empty())
                return fail(at, "expected values in brackets: [1, 2, 3]");
            for (const std::string& item : items) {
                double v = 0;
                if (!parse_number(item, v)) return fail(at, "\"" + item + "\" is not a number");
                s.values.push_back(v);
            }
            chart->series.push_back(std::move(s));
            continue;
        }
        return fail(line.offset, unknown_word(t) + "expected title, x-axis, y-axis, bar or line");
    }
    result.diagram = std::move(chart);
    return result;
}

} // namespace mermaid::xychart
