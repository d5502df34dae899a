// The kanban grammar: one node per line, nesting by indentation as in mind maps. Nodes
// as far in as the first one are columns; nodes further in are cards of the column above.
// A node is an id, a [text] in brackets or both, and may end with metadata
// "@{ assigned: 'x', ticket: 42, priority: 'High' }". "::icon(...)" and ":::class" lines
// belong to the node above them.
#include "common/lines.h"
#include "flowchart/labels.h"
#include "kanban/model.h"

#include <optional>

namespace mermaid::kanban {
namespace {

struct Failure {
    size_t offset; // within the text handed to the function
    std::string message;
};

struct Opening {
    std::string_view open, close;
};
// Mind map shapes are read too; a board draws every card the same way. Longer first.
constexpr Opening kShapes[] = {{"((", "))"}, {"))", "(("}, {"{{", "}}"},
                               {"[", "]"},   {"(", ")"},   {")", "("}};

std::string node_text(std::string_view s) {
    s = trim_spaces(s);
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"')
        return flowchart::decode_label(s.substr(1, s.size() - 2), true);
    return flowchart::decode_label(s, false);
}

std::string unquote(std::string_view v) {
    v = trim_spaces(v);
    if (v.size() >= 2 && (v.front() == '\'' || v.front() == '"') && v.back() == v.front())
        v = v.substr(1, v.size() - 2);
    return std::string(v);
}

// "key: value, key: 'value'" between the braces of "@{ ... }"; `at` is where it starts.
std::optional<Failure> read_metadata(std::string_view s, size_t at, Card& card) {
    size_t i = 0;
    while (i < s.size()) {
        // One entry runs to the next comma or line break outside quotes.
        size_t start = i;
        char quote = 0;
        for (; i < s.size(); ++i) {
            char c = s[i];
            if (quote) {
                if (c == quote) quote = 0;
            } else if (c == '\'' || c == '"') {
                quote = c;
            } else if (c == ',' || c == '\n') {
                break;
            }
        }
        std::string_view entry = trim_spaces(s.substr(start, i - start));
        size_t lead = s.substr(start, i - start).find_first_not_of(" \t\r");
        size_t entry_at = at + start + (lead == std::string_view::npos ? 0 : lead);
        if (quote) return Failure{entry_at, "the quoted value is never closed"};
        ++i;
        if (entry.empty()) continue;
        size_t colon = entry.find(':');
        if (colon == std::string_view::npos)
            return Failure{entry_at, "expected \"key: value\" in the card's metadata"};
        std::string_view key = trim_spaces(entry.substr(0, colon));
        std::string value = unquote(entry.substr(colon + 1));
        if (key == "assigned") {
            card.assigned = value;
        } else if (key == "ticket") {
            card.ticket = value;
        } else if (key == "label") {
            card.text = flowchart::decode_label(value, false);
        } else if (key == "icon") {
            card.icon = value;
        } else if (key == "priority") {
            if (value == "Very High")
                card.priority = Priority::very_high;
            else if (value == "High")
                card.priority = Priority::high;
            else if (value == "Low")
                card.priority = Priority::low;
            else if (value == "Very Low")
                card.priority = Priority::very_low;
            else
                return Failure{entry_at, "the priority is one of 'Very High', 'High', 'Low' "
                                         "and 'Very Low'"};
        }
        // Other keys (shape, ...) are shape data that a board does not use.
    }
    return std::nullopt;
}

// One node line: id, shape with text, metadata.
std::optional<Failure> read_node(std::string_view t, Card& card) {
    size_t meta = t.find("@{");
    std::string_view node = trim_spaces(meta == std::string_view::npos ? t : t.substr(0, meta));
    if (node.empty()) return Failure{0, "expected a column or card before \"@{\""};
    size_t k = 0;
    while (k < node.size() && node[k] != '[' && node[k] != '(' && node[k] != ')' && node[k] != '{')
        ++k;
    if (k == node.size()) {
        card.text = node_text(node);
        card.id = card.text;
    } else {
        card.id = std::string(trim_spaces(node.substr(0, k)));
        const Opening* shape = nullptr;
        for (const Opening& o : kShapes)
            if (node.substr(k, o.open.size()) == o.open) {
                shape = &o;
                break;
            }
        if (!shape) return Failure{k, "expected a text in brackets such as [Write docs]"};
        std::string_view inner = node.substr(k + shape->open.size());
        if (inner.size() < shape->close.size() ||
            inner.substr(inner.size() - shape->close.size()) != shape->close)
            return Failure{node.size(), "expected \"" + std::string(shape->close) +
                                            "\" to close \"" + std::string(shape->open) + "\""};
        card.text = node_text(inner.substr(0, inner.size() - shape->close.size()));
        if (card.id.empty()) card.id = card.text;
    }
    if (meta == std::string_view::npos) return std::nullopt;
    std::string_view rest = t.substr(meta + 2);
    size_t close = rest.rfind('}');
    if (close == std::string_view::npos)
        return Failure{t.size(), "expected \"}\" to close the metadata"};
    std::string_view after = rest.substr(close + 1);
    if (!trim_spaces(after).empty())
        return Failure{meta + 2 + close + 1 + after.find_first_not_of(" \t"),
                       "unexpected text after the metadata"};
    return read_metadata(rest.substr(0, close), meta + 2, card);
}

} // namespace

ParseResult parse(const Source& source) {
    ParseResult result;
    auto board = std::make_unique<Board>();
    auto fail = [&](size_t offset, std::string message) {
        result.error = source.error_at(offset, std::move(message));
        return std::move(result);
    };
    std::vector<Line> lines = content_lines(source);
    size_t header_end = source.text.find('\n', source.keyword_offset());
    size_t column_indent = 0;
    Card* last = nullptr;
    Card column_extras;
    for (size_t i = 0; i < lines.size(); ++i) {
        const Line& line = lines[i];
        std::string_view t = line.text;
        if (line.offset < header_end)
            return fail(line.offset, "expected a new line after \"kanban\"");
        if (t.substr(0, 3) == ":::") {
            if (!last) return fail(line.offset, "a class needs a column or card above it");
            std::string_view rest = trim_spaces(t.substr(3));
            size_t start = 0;
            while (start < rest.size()) {
                size_t end = rest.find_first_of(" \t", start);
                if (end == std::string_view::npos) end = rest.size();
                if (end > start) last->classes.emplace_back(rest.substr(start, end - start));
                start = end + 1;
            }
            continue;
        }
        if (t.substr(0, 7) == "::icon(") {
            if (!last) return fail(line.offset, "an icon needs a column or card above it");
            if (t.back() != ')') return fail(line.offset + t.size(), "the icon's \")\" is missing");
            last->icon = std::string(t.substr(7, t.size() - 8));
            continue;
        }
        // Metadata may run over several lines up to its closing brace.
        std::string joined;
        size_t meta = t.find("@{");
        if (meta != std::string_view::npos && t.find('}', meta) == std::string_view::npos) {
            joined = std::string(t);
            size_t j = i + 1;
            for (; j < lines.size(); ++j) {
                joined += '\n';
                joined += lines[j].text;
                if (lines[j].text.find('}') != std::string_view::npos) break;
            }
            if (j == lines.size())
                return fail(line.offset + meta, "the metadata that starts here is never closed");
            // Offsets past the first line are only approximate; keep errors on its line.
            t = joined;
            i = j;
        }
        Card card;
        if (auto f = read_node(t, card))
            return fail(line.offset + std::min(f->offset, line.text.size()), f->message);
        if (board->columns.empty()) column_indent = line.indent;
        if (line.indent < column_indent)
            return fail(line.offset, "this line is further out than the first column; every "
                                     "card needs a column above it");
        if (line.indent == column_indent) {
            Column c;
            c.id = std::move(card.id);
            c.title = std::move(card.text);
            board->columns.push_back(std::move(c));
            // A column's icon, classes and metadata are accepted and not drawn.
            column_extras = Card{};
            last = &column_extras;
            continue;
        }
        board->columns.back().cards.push_back(std::move(card));
        last = &board->columns.back().cards.back();
    }
    result.diagram = std::move(board);
    return result;
}

} // namespace mermaid::kanban
