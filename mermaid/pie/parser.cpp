// The pie grammar: a header line ("pie", optionally "showData" and "title ..."), then
// title lines, accessibility lines and slices written as "label" : value.
#include "common/lines.h"
#include "pie/model.h"

#include <algorithm>

namespace mermaid::pie {

ParseResult parse(const Source& source) {
    ParseResult result;
    auto chart = std::make_unique<Pie>();
    chart->title = source.title;
    auto fail = [&](size_t offset, std::string message) {
        result.error = source.error_at(offset, std::move(message));
        return std::move(result);
    };

    std::vector<Line> lines = content_lines(source);
    size_t first = 0;
    size_t header_end = source.text.find('\n', source.keyword_offset());
    if (!lines.empty() && lines[0].offset < header_end) {
        // The rest of the header line: [showData] [title text]
        std::string_view rest = lines[0].text;
        if (starts_with_word(rest, "showData")) {
            chart->show_data = true;
            rest = after_word(rest, "showData");
        }
        if (starts_with_word(rest, "title"))
            chart->title = std::string(after_word(rest, "title"));
        else if (!rest.empty())
            return fail(lines[0].offset + (lines[0].text.size() - rest.size()),
                        "expected \"showData\" or \"title\" after \"pie\"");
        first = 1;
    }

    for (size_t i = first; i < lines.size(); ++i) {
        const Line& line = lines[i];
        std::string_view t = line.text;
        if (skip_accessibility(lines, i)) continue;
        if (starts_with_word(t, "title")) {
            chart->title = std::string(after_word(t, "title"));
            continue;
        }
        if (t == "showData") {
            chart->show_data = true;
            continue;
        }
        if (t[0] != '"')
            return fail(line.offset, unknown_word(t) +
                                         "expected a slice: a label in double quotes, a colon and "
                                         "a value");
        size_t close = t.find('"', 1);
        if (close == std::string_view::npos)
            return fail(line.offset, "the label's closing quote is missing");
        std::string label(t.substr(1, close - 1));
        std::string_view rest = trim_spaces(t.substr(close + 1));
        size_t rest_offset = line.offset + (t.size() - rest.size());
        if (rest.empty() || rest[0] != ':')
            return fail(rest_offset, "expected \":\" and the slice's value after its label");
        std::string_view value_text = trim_spaces(rest.substr(1));
        size_t value_offset = line.offset + (t.size() - value_text.size());
        double value = 0;
        if (!parse_number(value_text, value))
            return fail(value_offset, "the slice's value must be a number");
        if (value < 0) return fail(value_offset, "a slice's value cannot be negative");
        // A label given twice keeps its first value, as Mermaid does.
        bool seen = std::any_of(chart->slices.begin(), chart->slices.end(),
                                [&](const Slice& s) { return s.label == label; });
        if (!seen) chart->slices.push_back({std::move(label), value});
    }
    result.diagram = std::move(chart);
    return result;
}

} // namespace mermaid::pie
