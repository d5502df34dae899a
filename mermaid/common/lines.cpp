#include "common/lines.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <string>

namespace mermaid {
namespace {

bool blank_char(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\f';
}

} // namespace

std::string_view trim_spaces(std::string_view s) {
    while (!s.empty() && blank_char(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && blank_char(s.back()))
        s.remove_suffix(1);
    return s;
}

bool starts_with_word(std::string_view s, std::string_view w) {
    return s.substr(0, w.size()) == w && (s.size() == w.size() || blank_char(s[w.size()]));
}

std::string_view after_word(std::string_view s, std::string_view w) {
    return trim_spaces(s.substr(std::min(w.size(), s.size())));
}

bool skip_accessibility(const std::vector<Line>& lines, size_t& i) {
    std::string_view t = lines[i].text;
    auto key = [&](std::string_view k) {
        return t.substr(0, k.size()) == k && (t.size() == k.size() || blank_char(t[k.size()]) ||
                                              t[k.size()] == ':' || t[k.size()] == '{');
    };
    if (!key("accTitle") && !key("accDescr")) return false;
    std::string_view rest = trim_spaces(t.substr(8));
    if (!rest.empty() && rest[0] == ':') return true;
    if (!key("accDescr") || rest.empty() || rest[0] != '{') return false;
    // A block description runs to the line that holds the closing brace.
    while (i < lines.size() && lines[i].text.find('}') == std::string_view::npos)
        ++i;
    if (i == lines.size()) --i;
    return true;
}

bool parse_number(std::string_view s, double& out) {
    if (s.empty() || s.size() > 40) return false;
    size_t i = 0;
    if (s[0] == '-' || s[0] == '+') ++i;
    bool digits = false, dot = false;
    for (; i < s.size(); ++i) {
        if (s[i] >= '0' && s[i] <= '9')
            digits = true;
        else if (s[i] == '.' && !dot)
            dot = true;
        else
            return false;
    }
    if (!digits) return false;
    out = std::strtod(std::string(s).c_str(), nullptr);
    return std::isfinite(out);
}

std::vector<Line> content_lines(const Source& source) {
    std::vector<Line> lines;
    const std::string& s = source.text;
    size_t start = source.keyword_offset() + source.keyword().size();
    while (start <= s.size()) {
        size_t end = s.find('\n', start);
        if (end == std::string::npos) end = s.size();
        size_t indent = 0, i = start;
        for (; i < end && blank_char(s[i]); ++i)
            indent += s[i] == '\t' ? 4 : 1;
        std::string_view text = trim_spaces(std::string_view(s).substr(i, end - i));
        while (!text.empty() && text.back() == ';')
            text = trim_spaces(text.substr(0, text.size() - 1));
        if (!text.empty()) lines.push_back({text, i, indent});
        start = end + 1;
    }
    return lines;
}

std::string unknown_word(std::string_view line) {
    size_t end = 0;
    while (end < line.size() &&
           (std::isalpha(static_cast<unsigned char>(line[end])) || line[end] == '-'))
        ++end;
    if (end == 0 || end >= line.size() || (line[end] != ' ' && line[end] != '\t')) return "";
    return "\"" + std::string(line.substr(0, end)) + "\" is not a keyword here; ";
}

} // namespace mermaid
