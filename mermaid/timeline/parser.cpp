// The timeline grammar: "title", "section", period lines "period : event : event" and
// lines ": event" that add events to the period above. Texts may break lines with <br>
// and use entities, as flowchart labels do.
#include "common/lines.h"
#include "flowchart/labels.h"
#include "timeline/model.h"

namespace mermaid::timeline {
namespace {

// Whether the colon at `i` separates events: one followed by white space or ending the
// line. Any other colon is text ("deployed at 08:55").
bool separates(std::string_view s, size_t i) {
    return s[i] == ':' && (i + 1 == s.size() || s[i + 1] == ' ' || s[i + 1] == '\t');
}

struct Piece {
    std::string_view text; // trimmed
    size_t offset;         // of the colon before it, or 0 for the first piece
};

// Splits "period : event : event" at its separating colons. The period runs to the first
// colon; pieces after it start at a separating colon each.
std::vector<Piece> split_events(std::string_view s, size_t first_colon) {
    std::vector<Piece> parts{{trim_spaces(s.substr(0, first_colon)), 0}};
    if (first_colon == std::string_view::npos) return parts;
    size_t start = first_colon;
    for (size_t i = first_colon + 1; i <= s.size(); ++i) {
        if (i < s.size() && !separates(s, i)) continue;
        parts.push_back({trim_spaces(s.substr(start + 1, i - start - 1)), start});
        start = i;
    }
    return parts;
}

} // namespace

ParseResult parse(const Source& source) {
    ParseResult result;
    auto chart = std::make_unique<Timeline>();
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
        if (line.offset < header_end) {
            // Only a direction may follow the keyword; periods always run left to right.
            if (t == "LR" || t == "TD") continue;
            return fail(line.offset, "expected a new line after \"timeline\"");
        }
        if (skip_accessibility(lines, i)) continue;
        if (starts_with_word(t, "title")) {
            chart->title = std::string(after_word(t, "title"));
            continue;
        }
        if (starts_with_word(t, "section")) {
            std::string_view name = after_word(t, "section");
            if (name.find(':') != std::string_view::npos)
                return fail(line.offset + t.find(':'), "a section name cannot contain \":\"");
            chart->sections.emplace_back(name);
            continue;
        }
        size_t first_colon = t.find(':');
        if (first_colon != std::string_view::npos && !separates(t, first_colon))
            return fail(line.offset + first_colon,
                        "a time period cannot contain \":\"; the \":\" after a period must be "
                        "followed by a space");
        std::vector<Piece> parts = split_events(t, first_colon);
        if (t[0] == ':') {
            if (chart->periods.empty())
                return fail(line.offset, "an event needs a time period before it");
        } else {
            Period p;
            p.name = flowchart::decode_label(parts[0].text, false);
            p.section = chart->sections.empty() ? kNoSection : chart->sections.size() - 1;
            chart->periods.push_back(std::move(p));
        }
        for (size_t k = 1; k < parts.size(); ++k) {
            if (parts[k].text.empty())
                return fail(line.offset + parts[k].offset + 1, "the event is empty");
            chart->periods.back().events.push_back(flowchart::decode_label(parts[k].text, false));
        }
    }
    result.diagram = std::move(chart);
    return result;
}

} // namespace mermaid::timeline
