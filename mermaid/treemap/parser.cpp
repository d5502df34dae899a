// The treemap grammar, one item per line, nested by indentation:
//   "Section" [:::class]
//       "Leaf": 12 [:::class]          (a comma may stand for the colon)
//   classDef name fill:#f96,stroke:#333
// plus title and accessibility lines. An item belongs to the nearest item above it that is
// less indented.
#include "common/config.h"
#include "common/lines.h"
#include "common/source.h"
#include "common/token_cursor.h"
#include "treemap/model.h"

#include <cmath>
#include <cstdio>

namespace mermaid::treemap {

namespace {

std::string group_thousands(std::string digits) {
    std::string out;
    int n = static_cast<int>(digits.size());
    for (int i = 0; i < n; ++i) {
        out += digits[i];
        if ((n - i - 1) % 3 == 0 && i < n - 1) out += ',';
    }
    return out;
}

} // namespace

ValueFormat parse_value_format(std::string_view spec) {
    ValueFormat f;
    f.currency = spec.find('$') != std::string_view::npos;
    f.grouping = spec.find(',') != std::string_view::npos;
    f.percent = spec.find('%') != std::string_view::npos;
    size_t dot = spec.find('.');
    if (dot != std::string_view::npos && dot + 1 < spec.size() && spec[dot + 1] >= '0' &&
        spec[dot + 1] <= '9')
        f.precision = std::min(spec[dot + 1] - '0', 6);
    // Numeral-style formats ("0,0", "0.00") give their decimals by the zeros after the dot.
    if (dot != std::string_view::npos && dot + 1 < spec.size() && spec[dot + 1] == '0') {
        int zeros = 0;
        while (dot + 1 + zeros < spec.size() && spec[dot + 1 + zeros] == '0')
            ++zeros;
        f.precision = std::min(zeros, 6);
    }
    return f;
}

std::string ValueFormat::format(double v) const {
    if (percent) v *= 100;
    char buf[64];
    if (precision >= 0)
        std::snprintf(buf, sizeof buf, "%.*f", precision, std::fabs(v));
    else
        std::snprintf(buf, sizeof buf, "%s", svg::num(std::fabs(v)).c_str());
    std::string s = buf;
    std::string whole = s.substr(0, s.find('.')), rest = s.substr(whole.size());
    if (grouping) whole = group_thousands(whole);
    return std::string(v < 0 ? "-" : "") + (currency ? "$" : "") + whole + rest +
           (percent ? "%" : "");
}

ParseResult parse(const Source& source) {
    ParseResult result;
    auto chart = std::make_unique<Treemap>();
    chart->title = source.title;
    chart->show_values = config_flag(source, "showValues", true);
    if (auto f = config_value(source, "valueFormat")) chart->value_format = parse_value_format(*f);
    auto fail = [&](size_t offset, std::string message) {
        result.error = source.error_at(offset, std::move(message));
        return std::move(result);
    };

    std::vector<Line> lines = content_lines(source);
    size_t header_end = source.text.find('\n', source.keyword_offset());
    if (!lines.empty() && lines[0].offset < header_end)
        return fail(lines[0].offset,
                    "the items start on the line after \"" + std::string(source.keyword()) + "\"");
    // The items that are still open for children, with their indentation.
    std::vector<std::pair<size_t, int>> open;
    for (size_t i = 0; i < lines.size(); ++i) {
        const Line& line = lines[i];
        if (skip_accessibility(lines, i)) continue;
        TokenCursor c(line.text, line.offset);
        if (c.eat_word("title")) {
            chart->title = std::string(c.rest());
            continue;
        }
        if (c.eat_word("classDef")) {
            std::string name;
            size_t at = c.offset();
            if (!c.identifier(name)) return fail(at, "expected the class's name");
            chart->class_defs[name] = parse_style(c.rest());
            continue;
        }
        Node node;
        size_t at = c.offset();
        bool unclosed = false;
        if (!c.quoted(node.name, unclosed, true))
            return fail(at, unclosed ? "the name's closing quote is missing"
                                     : "expected an item's name in quotes, \"classDef\" or "
                                       "\"title\"");
        if (c.rest().substr(0, 3) != ":::" && (c.eat(':') || c.eat(','))) {
            size_t v_at = c.offset();
            if (!c.number(node.value)) return fail(v_at, "the leaf's value must be a number");
            if (node.value < 0) return fail(v_at, "a leaf's value cannot be negative");
            node.leaf = true;
        }
        if (c.rest().substr(0, 3) == ":::") {
            c.eat(':'), c.eat(':'), c.eat(':');
            size_t cls_at = c.offset();
            if (!c.identifier(node.class_name))
                return fail(cls_at, "expected a class name after \":::\"");
        }
        if (!c.at_end())
            return fail(c.offset(), node.leaf ? "expected \":::\" and a class name, or the end of "
                                                "the line"
                                              : "expected \":\" and a value, \":::\" and a class "
                                                "name, or the end of the line");
        while (!open.empty() && open.back().first >= line.indent)
            open.pop_back();
        if (!open.empty()) {
            const Node& parent = chart->nodes[open.back().second];
            if (parent.leaf)
                return fail(line.offset, "\"" + parent.name +
                                             "\" has a value, so it is a leaf and cannot hold "
                                             "other items");
            if (static_cast<int>(open.size()) >= kMaxDepth)
                return fail(line.offset,
                            "items can be nested at most " + std::to_string(kMaxDepth) + " deep");
        }
        if (chart->nodes.size() == kMaxNodes)
            return fail(line.offset,
                        "a treemap can have at most " + std::to_string(kMaxNodes) + " items");
        int id = static_cast<int>(chart->nodes.size());
        node.parent = open.empty() ? -1 : open.back().second;
        if (node.parent < 0)
            chart->roots.push_back(id);
        else
            chart->nodes[node.parent].children.push_back(id);
        chart->nodes.push_back(std::move(node));
        open.push_back({line.indent, id});
    }
    // Sections hold the sum of what they contain; children always come after parents.
    for (size_t i = chart->nodes.size(); i-- > 0;) {
        const Node& n = chart->nodes[i];
        if (n.parent >= 0) chart->nodes[n.parent].value += n.value;
    }
    result.diagram = std::move(chart);
    return result;
}

} // namespace mermaid::treemap
