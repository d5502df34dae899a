// The packet grammar: "title", accessibility lines and fields, each either a bit range
// "start-end: "label"", a single bit "start: "label"" or a bit count "+n: "label"" that
// continues where the field before ended. Fields must follow one another without gaps.
#include "common/lines.h"
#include "packet/model.h"

#include <cctype>

namespace mermaid::packet {
namespace {

// Reads a run of decimal digits at s[i]; false when there is none or it is too long to be
// a bit number.
bool read_count(std::string_view s, size_t& i, long& out) {
    size_t start = i;
    out = 0;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) {
        if (i - start >= 9) return false;
        out = out * 10 + (s[i] - '0');
        ++i;
    }
    return i > start;
}

void skip_blanks(std::string_view s, size_t& i) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t'))
        ++i;
}

} // namespace

ParseResult parse(const Source& source) {
    ParseResult result;
    auto chart = std::make_unique<Packet>();
    chart->title = source.title;
    auto fail = [&](size_t offset, std::string message) {
        result.error = source.error_at(offset, std::move(message));
        return std::move(result);
    };
    std::vector<Line> lines = content_lines(source);
    size_t header_end = source.text.find('\n', source.keyword_offset());
    long next = 0; // the bit the next field must start at
    for (size_t li = 0; li < lines.size(); ++li) {
        const Line& line = lines[li];
        std::string_view t = line.text;
        if (line.offset < header_end)
            return fail(line.offset,
                        "expected a new line after \"" + std::string(source.keyword()) + "\"");
        if (skip_accessibility(lines, li)) continue;
        if (starts_with_word(t, "title")) {
            chart->title = std::string(after_word(t, "title"));
            continue;
        }
        Field f;
        size_t i = 0;
        if (t[0] == '+') {
            ++i;
            long bits = 0;
            if (!read_count(t, i, bits))
                return fail(line.offset + i, "expected the number of bits after \"+\"");
            if (bits == 0) return fail(line.offset + 1, "a field needs at least one bit");
            f.start = next;
            f.end = next + bits - 1;
        } else {
            if (!read_count(t, i, f.start))
                return fail(line.offset,
                            "expected a field such as 0-15: \"Name\" or +16: \"Name\"");
            f.end = f.start;
            skip_blanks(t, i);
            if (i < t.size() && t[i] == '-') {
                ++i;
                skip_blanks(t, i);
                size_t end_at = i;
                if (!read_count(t, i, f.end))
                    return fail(line.offset + i, "expected the field's last bit after \"-\"");
                if (f.end < f.start)
                    return fail(line.offset + end_at,
                                "the field ends at bit " + std::to_string(f.end) +
                                    ", before it starts at bit " + std::to_string(f.start));
            }
            if (f.start != next)
                return fail(line.offset, "the field starts at bit " + std::to_string(f.start) +
                                             "; it must start at bit " + std::to_string(next) +
                                             ", where the field before it ends");
        }
        skip_blanks(t, i);
        if (i >= t.size() || t[i] != ':') return fail(line.offset + i, "expected \":\"");
        ++i;
        skip_blanks(t, i);
        if (i >= t.size() || (t[i] != '"' && t[i] != '\''))
            return fail(line.offset + i, "expected the field's name in quotes");
        char quote = t[i];
        size_t close = t.find(quote, i + 1);
        if (close == std::string_view::npos)
            return fail(line.offset + t.size(), std::string("expected a closing ") + quote);
        f.label = std::string(t.substr(i + 1, close - i - 1));
        size_t after = close + 1;
        skip_blanks(t, after);
        if (after < t.size()) return fail(line.offset + after, "unexpected text after the name");
        if (f.end >= kMaxBits)
            return fail(line.offset, "a packet diagram may describe at most " +
                                         std::to_string(kMaxBits) + " bits");
        next = f.end + 1;
        chart->fields.push_back(std::move(f));
    }
    result.diagram = std::move(chart);
    return result;
}

} // namespace mermaid::packet
