// A prepared source read line by line, as the line-oriented chart grammars (pie, gantt,
// journey, timeline, ...) want it: each line trimmed, with the offset of its first
// character kept so that errors point at the right column.
#pragma once

#include "common/source.h"

#include <string_view>
#include <vector>

namespace mermaid {

struct Line {
    std::string_view text; // trimmed of spaces, tabs and a trailing ';'
    size_t offset = 0;     // of text's first byte in the source
    size_t indent = 0;     // leading whitespace in columns (a tab counts as 4)
};

// The non-blank lines after the diagram's keyword. The keyword line's rest (e.g.
// "pie showData title X") comes first when it is not empty.
std::vector<Line> content_lines(const Source& source);

std::string_view trim_spaces(std::string_view s);
// Whether s starts with the word w followed by whitespace or the end.
bool starts_with_word(std::string_view s, std::string_view w);

// For a line that matches no statement: "\"repeat\" is not a keyword here; " when it starts
// with a plain word followed by more text (a keyword that does not exist), else "". The
// caller appends what is expected.
std::string unknown_word(std::string_view line);
// s after the word w and the whitespace behind it.
std::string_view after_word(std::string_view s, std::string_view w);
// accTitle: ..., accDescr: ... and accDescr { ... } lines, which describe the diagram for
// screen readers and draw nothing. `i` is advanced past a multi-line description.
bool skip_accessibility(const std::vector<Line>& lines, size_t& i);
// A plain decimal number ("12", "-3.5", ".5"); nothing else, no trailing text.
bool parse_number(std::string_view s, double& out);

} // namespace mermaid
