// The Sankey grammar: after the keyword, CSV records of three fields (source, target,
// value), one per line; blank lines are allowed. A field in double quotes may hold commas,
// line breaks and doubled quotes (""). Flows may not loop back to a node they came from,
// since a Sankey diagram's columns run one way.
#include "common/config.h"
#include "common/lines.h"
#include "common/source.h"
#include "common/style.h"
#include "sankey/model.h"

#include <map>

namespace mermaid::sankey {
namespace {

// Counts space, tab and carriage return as padding but not '\n', because a line break ends a
// record and must stay visible to the code that looks for it.
bool blank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

// A cursor over the source text that reads one field at a time; on a bad field it stores the
// located error and sets failed, and parse copies that error into its result.
struct Reader {
    const Source& source;
    const std::string& s;
    size_t i;
    ParseError error;
    bool failed = false;

    // Always returns false, so a check inside field can end it with a single return.
    bool fail(size_t offset, std::string message) {
        error = source.error_at(offset, std::move(message));
        failed = true;
        return false;
    }

    // One field; stops before the ',' or line end that closes it.
    bool field(std::string& out, size_t& start) {
        // Leading padding is skipped first, so start points at the field's first character or its
        // opening quote, which is where errors about the field point.
        while (i < s.size() && blank(s[i]))
            ++i;
        start = i;
        out.clear();
        // Inside quotes, commas and line breaks are kept as text, a doubled quote adds one quote,
        // and a lone quote closes the field; for example "a ""b"", c" reads as a "b", c.
        if (i < s.size() && s[i] == '"') {
            for (++i;; ++i) {
                if (i >= s.size())
                    return fail(start, "the quoted field that starts here is never closed");
                if (s[i] != '"') {
                    out += s[i];
                } else if (i + 1 < s.size() && s[i + 1] == '"') {
                    out += '"';
                    ++i;
                } else {
                    ++i;
                    break;
                }
            }
            // Only padding may follow the closing quote before the comma or line end; "a"x fails
            // at the x.
            while (i < s.size() && blank(s[i]))
                ++i;
            if (i < s.size() && s[i] != ',' && s[i] != '\n')
                return fail(i, "expected \",\" or the end of the line after the quoted field");
            return true;
        }
        // An unquoted field runs up to the next comma or line end without consuming it, so parse
        // can check which separator follows.
        while (i < s.size() && s[i] != ',' && s[i] != '\n') {
            if (s[i] == '"')
                return fail(i, "a quote may only open a field; put the whole field in quotes and "
                               "double the quotes inside it");
            out += s[i++];
        }
        // Only unquoted fields are trimmed, so spaces written inside quotes survive.
        out = std::string(trim_spaces(out));
        return true;
    }
};

// The first link, in source order, that closes a loop; -1 when the flows never loop.
int loop_closing_link(size_t node_count, const std::vector<Link>& links) {
    // out[n] lists the indices of the links leaving node n, in source order.
    std::vector<std::vector<int>> out(node_count);
    for (size_t k = 0; k < links.size(); ++k)
        out[links[k].source].push_back(static_cast<int>(k));
    // White nodes are unvisited, grey ones are on the current search path, and black ones have
    // every outgoing link explored.
    enum { white, grey, black };
    std::vector<int> colour(node_count, white);
    int found = -1;
    // Every still-white node starts a new search, so parts of the graph that are not connected to
    // node 0 are checked too.
    for (size_t start = 0; start < node_count; ++start) {
        if (colour[start] != white) continue;
        // Iterative depth-first search: (node, next outgoing link to try).
        std::vector<std::pair<int, size_t>> stack{{static_cast<int>(start), 0}};
        colour[start] = grey;
        while (!stack.empty()) {
            // node and next refer to the stack's last entry and are used before push_back can move
            // that entry.
            auto& [node, next] = stack.back();
            if (next == out[node].size()) {
                colour[node] = black;
                stack.pop_back();
                continue;
            }
            int k = out[node][next++];
            int to = links[k].target;
            // A link into a grey node reaches a node still on the current path, so it closes a
            // loop. The search keeps going and keeps the smallest such index it meets. With A→B as
            // link 0 and B→A as link 1, the search from A follows link 0 to B, then link 1 reaches
            // grey A, so found is 1.
            if (colour[to] == grey) {
                if (found < 0 || k < found) found = k;
            } else if (colour[to] == white) {
                colour[to] = grey;
                stack.push_back({to, 0});
            }
        }
    }
    return found;
}

// A nodeAlignment value that is not left, right or center keeps justify. A linkColor value that is
// not source or target and that parse_color rejects keeps gradient.
void read_config(const Source& source, Sankey& chart) {
    chart.show_values = config_flag(source, "showValues", true);
    if (auto a = config_value(source, "nodeAlignment")) {
        if (*a == "left") chart.alignment = Alignment::left;
        if (*a == "right") chart.alignment = Alignment::right;
        if (*a == "center") chart.alignment = Alignment::center;
    }
    if (auto c = config_value(source, "linkColor")) {
        if (*c == "source") {
            chart.link_color = LinkColor::source;
        } else if (*c == "target") {
            chart.link_color = LinkColor::target;
        } else if (auto color = parse_color(*c)) {
            chart.link_color = LinkColor::fixed;
            chart.fixed_color = color->hex();
        }
    }
    // Shown as text only; the writer escapes it.
    chart.prefix = config_value(source, "prefix").value_or("");
    chart.suffix = config_value(source, "suffix").value_or("");
}

} // namespace

ParseResult parse(const Source& source) {
    ParseResult result;
    auto chart = std::make_unique<Sankey>();
    read_config(source, *chart);
    const std::string& s = source.text;
    // Reading starts just past the keyword.
    Reader r{source, s, source.keyword_offset() + source.keyword().size(), {}, false};
    auto fail = [&](size_t offset, std::string message) {
        result.error = source.error_at(offset, std::move(message));
        return std::move(result);
    };

    // The rest of the keyword's line must be blank; the first link goes on the next line.
    size_t eol = s.find('\n', r.i);
    std::string_view header_rest = trim_spaces(
        std::string_view(s).substr(r.i, (eol == std::string::npos ? s.size() : eol) - r.i));
    if (!header_rest.empty())
        return fail(header_rest.data() - s.data(),
                    "the links start on the line after \"" + std::string(source.keyword()) + "\"");

    // index gives each name its node number, and node() hands out the next number on a name's
    // first mention. link_offsets keeps where each link's source field starts, so the loop error
    // can point at that link.
    std::map<std::string, int> index;
    std::vector<size_t> link_offsets;
    auto node = [&](const std::string& name) {
        auto [it, added] = index.emplace(name, static_cast<int>(chart->nodes.size()));
        if (added) chart->nodes.push_back(name);
        return it->second;
    };
    // r.i is left on the newline or at the end, and the loop's first step moves past it.
    r.i = eol == std::string::npos ? s.size() : eol;
    while (r.i < s.size()) {
        ++r.i; // past the '\n'
        size_t line_end = s.find('\n', r.i);
        // A blank line is skipped by moving r.i to its newline.
        if (trim_spaces(std::string_view(s).substr(
                            r.i, (line_end == std::string::npos ? s.size() : line_end) - r.i))
                .empty()) {
            r.i = line_end == std::string::npos ? s.size() : line_end;
            continue;
        }
        std::string fields[3];
        size_t starts[3] = {0, 0, 0};
        static const char* kNames[] = {"the source", "the target", "the value"};
        // A comma must come before the target and before the value. A quoted field may span lines,
        // so r.i can end up past the line_end found above.
        for (int f = 0; f < 3; ++f) {
            if (f > 0) {
                if (r.i >= s.size() || s[r.i] != ',')
                    return fail(r.i, "expected \",\" and " + std::string(kNames[f]) +
                                         ": a link is written source,target,value");
                ++r.i;
            }
            if (!r.field(fields[f], starts[f])) {
                result.error = r.error;
                return result;
            }
            if (fields[f].empty() && f < 2)
                return fail(starts[f], std::string(kNames[f]) + "'s name is empty");
        }
        // After the value field, r.i stands on a newline, at the end, or on a comma; a comma means
        // a fourth field.
        if (r.i < s.size() && s[r.i] == ',')
            return fail(r.i, "a link has three fields: source, target and value");
        double value = 0;
        if (!parse_number(fields[2], value))
            return fail(starts[2], "the link's value must be a number");
        if (value < 0) return fail(starts[2], "a link's value cannot be negative");
        // The link limit is checked before the names are added, so no link past the limit is
        // stored.
        if (chart->links.size() == kMaxLinks)
            return fail(starts[0], "a Sankey diagram can have at most " +
                                       std::to_string(kMaxLinks) + " links");
        Link link;
        link.source = node(fields[0]);
        link.target = node(fields[1]);
        link.value = value;
        // The node limit is checked after both names are added, so the link that brings in node
        // 1001 is the one that fails.
        if (chart->nodes.size() > kMaxNodes)
            return fail(starts[0], "a Sankey diagram can have at most " +
                                       std::to_string(kMaxNodes) + " nodes");
        chart->links.push_back(link);
        link_offsets.push_back(starts[0]);
    }
    // Loops are looked for only after every link is read. The error points at the source field of
    // the lowest-numbered loop-closing link the search found.
    int loop = loop_closing_link(chart->nodes.size(), chart->links);
    if (loop >= 0) {
        const Link& l = chart->links[loop];
        return fail(link_offsets[loop],
                    "the link from \"" + chart->nodes[l.source] + "\" to \"" +
                        chart->nodes[l.target] +
                        "\" closes a loop; the flows of a Sankey diagram cannot lead back "
                        "to where they came from");
    }
    result.diagram = std::move(chart);
    return result;
}

} // namespace mermaid::sankey
