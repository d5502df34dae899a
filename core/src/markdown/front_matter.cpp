#include "markdown/front_matter.h"

namespace sorbak::md {

static bool is_delimiter(std::string_view line) {
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t'))
        line.remove_suffix(1);
    return line == "---";
}

size_t front_matter_length(std::string_view text) {
    size_t eol = text.find('\n');
    if (eol == std::string_view::npos || !is_delimiter(text.substr(0, eol))) return 0;
    size_t pos = eol + 1;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        size_t line_end = end == std::string_view::npos ? text.size() : end;
        if (is_delimiter(text.substr(pos, line_end - pos)))
            return end == std::string_view::npos ? text.size() : end + 1;
        pos = line_end + 1;
    }
    return 0;
}

} // namespace sorbak::md
