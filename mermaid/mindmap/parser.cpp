// The mind map grammar: one node per line, nesting by indentation. A node is plain text
// or an id followed by its text in shape brackets: [square], (rounded), ((circle)),
// ))bang((, )cloud( and {{hexagon}}. "::icon(...)" and ":::class" lines belong to the
// node above them.
#include "common/lines.h"
#include "flowchart/labels.h"
#include "mindmap/model.h"

namespace mermaid::mindmap {
namespace {

struct Opening {
    std::string_view open, close;
    Shape shape;
};
// Longer brackets first, so that "((" is not read as "(".
constexpr Opening kShapes[] = {
    {"((", "))", Shape::circle}, {"))", "((", Shape::bang},  {"{{", "}}", Shape::hexagon},
    {"[", "]", Shape::square},   {"(", ")", Shape::rounded}, {")", "(", Shape::cloud},
};

// Node text as flowchart labels have it: line breaks, entities, simple HTML, and
// Markdown emphasis in "`...`" strings, turned into plain lines.
std::string node_text(std::string_view s) {
    s = trim_spaces(s);
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"')
        return flowchart::decode_label(s.substr(1, s.size() - 2), true);
    return flowchart::decode_label(s, false);
}

} // namespace

ParseResult parse(const Source& source) {
    ParseResult result;
    auto map = std::make_unique<Mindmap>();
    auto fail = [&](size_t offset, std::string message) {
        result.error = source.error_at(offset, std::move(message));
        return std::move(result);
    };
    std::vector<Line> lines = content_lines(source);
    // A "`Markdown string`" may run over several lines; each joins its first line.
    std::vector<std::string> joined(lines.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string_view t = lines[i].text;
        size_t open = t.find("\"`");
        if (open == std::string_view::npos || t.find("`\"", open + 2) != std::string_view::npos)
            continue;
        std::string text(t);
        size_t j = i + 1;
        for (; j < lines.size(); ++j) {
            text += '\n';
            text += lines[j].text;
            if (lines[j].text.find("`\"") != std::string_view::npos) break;
        }
        if (j == lines.size()) break; // never closed: the shape check reports it
        joined[i] = std::move(text);
        lines[i].text = joined[i];
        lines.erase(lines.begin() + i + 1, lines.begin() + j + 1);
        joined.erase(joined.begin() + i + 1, joined.begin() + j + 1);
    }
    size_t header_end = source.text.find('\n', source.keyword_offset());
    std::vector<size_t> indents; // per node
    for (size_t i = 0; i < lines.size(); ++i) {
        const Line& line = lines[i];
        std::string_view t = line.text;
        if (line.offset < header_end)
            return fail(line.offset, "expected a new line after \"mindmap\"");
        if (t.substr(0, 3) == ":::") {
            if (map->nodes.empty()) return fail(line.offset, "a class needs a node above it");
            std::string_view rest = trim_spaces(t.substr(3));
            size_t start = 0;
            while (start < rest.size()) {
                size_t end = rest.find_first_of(" \t", start);
                if (end == std::string_view::npos) end = rest.size();
                if (end > start)
                    map->nodes.back().classes.emplace_back(rest.substr(start, end - start));
                start = end + 1;
            }
            continue;
        }
        if (t.substr(0, 7) == "::icon(") {
            if (map->nodes.empty()) return fail(line.offset, "an icon needs a node above it");
            if (t.back() != ')') return fail(line.offset + t.size(), "the icon's \")\" is missing");
            map->nodes.back().icon = std::string(t.substr(7, t.size() - 8));
            continue;
        }
        Node node;
        // An id, then optionally a shape bracket with the text.
        size_t k = 0;
        while (k < t.size() && t[k] != '[' && t[k] != '(' && t[k] != ')' && t[k] != '{')
            ++k;
        if (k == t.size()) {
            node.text = node_text(t);
            node.id = node.text;
        } else {
            node.id = std::string(trim_spaces(t.substr(0, k)));
            const Opening* shape = nullptr;
            for (const Opening& o : kShapes)
                if (t.substr(k, o.open.size()) == o.open) {
                    shape = &o;
                    break;
                }
            if (!shape) return fail(line.offset + k, "expected a shape bracket such as [text]");
            std::string_view inner = t.substr(k + shape->open.size());
            if (inner.size() < shape->close.size() ||
                inner.substr(inner.size() - shape->close.size()) != shape->close)
                return fail(line.offset + t.size(), "expected \"" + std::string(shape->close) +
                                                        "\" to close the node's shape");
            inner = inner.substr(0, inner.size() - shape->close.size());
            node.shape = shape->shape;
            node.text = node_text(inner);
        }
        if (map->nodes.empty()) {
            map->nodes.push_back(std::move(node));
            indents.push_back(line.indent);
            continue;
        }
        if (line.indent <= indents[0])
            return fail(line.offset, "a mind map has one root; indent this node under it");
        // The parent is the nearest node above with less indentation.
        size_t parent = map->nodes.size() - 1;
        while (indents[parent] >= line.indent)
            parent = map->nodes[parent].parent;
        node.parent = parent;
        map->nodes[parent].children.push_back(map->nodes.size());
        map->nodes.push_back(std::move(node));
        indents.push_back(line.indent);
    }
    if (map->nodes.empty()) return fail(source.keyword_offset(), "the mind map has no root node");
    result.diagram = std::move(map);
    return result;
}

} // namespace mermaid::mindmap
