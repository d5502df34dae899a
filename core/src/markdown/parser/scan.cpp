#include "markdown/parser/scan.h"

#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cstring>

namespace sorbak::md::scan {

namespace {

struct Entity {
    const char* name;
    const char* text;
};

constexpr Entity kEntities[] = {
#include "markdown/parser/entity_table.inc"
};

bool entity_named(std::string_view name, std::string& out) {
    auto it = std::lower_bound(std::begin(kEntities), std::end(kEntities), name,
                               [](const Entity& e, std::string_view n) { return e.name < n; });
    if (it == std::end(kEntities) || std::string_view(it->name) != name) return false;
    out += it->text;
    return true;
}

bool is_hex(char c) {
    return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
int hex_value(char c) {
    return is_digit(c) ? c - '0' : (c | 0x20) - 'a' + 10;
}

} // namespace

char32_t decode(std::string_view s, size_t i, size_t& len) {
    const auto b = [&](size_t k) { return uint8_t(s[i + k]); };
    const uint8_t c = b(0);
    len = 1;
    if (c < 0x80) return c;
    size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
    if (n == 0 || c > 0xF4 || i + n > s.size()) return 0xFFFD;
    char32_t cp = c & (0x7F >> n);
    for (size_t k = 1; k < n; ++k) {
        if ((b(k) & 0xC0) != 0x80) return 0xFFFD;
        cp = (cp << 6) | (b(k) & 0x3F);
    }
    if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF))
        return 0xFFFD;
    len = n;
    return cp;
}

char32_t decode_before(std::string_view s, size_t i) {
    size_t start = i - 1;
    while (start > 0 && i - start < 4 && (uint8_t(s[start]) & 0xC0) == 0x80)
        --start;
    size_t len;
    char32_t cp = decode(s, start, len);
    return start + len == i ? cp : 0xFFFD;
}

bool is_unicode_space(char32_t cp) {
    if (cp == ' ' || cp == '\t' || cp == '\n' || cp == '\f' || cp == '\r') return true;
    return cp >= 0x80 && u_charType(UChar32(cp)) == U_SPACE_SEPARATOR;
}

bool is_unicode_punct(char32_t cp) {
    if (cp < 0x80) return is_ascii_punct(char(cp));
    switch (u_charType(UChar32(cp))) {
    case U_DASH_PUNCTUATION:
    case U_START_PUNCTUATION:
    case U_END_PUNCTUATION:
    case U_CONNECTOR_PUNCTUATION:
    case U_OTHER_PUNCTUATION:
    case U_INITIAL_PUNCTUATION:
    case U_FINAL_PUNCTUATION:
    case U_MATH_SYMBOL:
    case U_CURRENCY_SYMBOL:
    case U_MODIFIER_SYMBOL:
    case U_OTHER_SYMBOL:
        return true;
    default:
        return false;
    }
}

size_t entity(std::string_view s, size_t i, std::string& out) {
    size_t j = i + 1;
    if (j < s.size() && s[j] == '#') {
        ++j;
        bool hex = j < s.size() && (s[j] == 'x' || s[j] == 'X');
        if (hex) ++j;
        const size_t digits_from = j;
        uint32_t cp = 0;
        while (j < s.size() && (hex ? is_hex(s[j]) : is_digit(s[j])) &&
               j - digits_from < (hex ? 6u : 7u)) {
            cp = cp * (hex ? 16 : 10) + uint32_t(hex ? hex_value(s[j]) : s[j] - '0');
            ++j;
        }
        if (j == digits_from || j >= s.size() || s[j] != ';') return 0;
        if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
        append_utf8(out, cp);
        return j + 1 - i;
    }
    while (j < s.size() && is_alnum(s[j]) && j - i <= 32)
        ++j;
    if (j == i + 1 || j >= s.size() || s[j] != ';') return 0;
    if (!entity_named(s.substr(i + 1, j - i - 1), out)) return 0;
    return j + 1 - i;
}

void unescape(std::string_view s, std::string& out) {
    size_t i = 0;
    while (i < s.size()) {
        const size_t stop = s.find_first_of("\\&", i);
        if (stop == std::string_view::npos) {
            out.append(s.substr(i));
            return;
        }
        out.append(s.substr(i, stop - i));
        i = stop;
        if (s[i] == '\\' && i + 1 < s.size() && is_ascii_punct(s[i + 1])) {
            out += s[i + 1];
            i += 2;
        } else if (s[i] == '&') {
            size_t len = entity(s, i, out);
            if (len) {
                i += len;
            } else {
                out += '&';
                ++i;
            }
        } else {
            out += s[i++];
        }
    }
}

std::string normalize_label(std::string_view label) {
    std::string collapsed;
    collapsed.reserve(label.size());
    bool ascii = true;
    bool space = false;
    for (char c : label) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            space = !collapsed.empty();
            continue;
        }
        if (space) collapsed += ' ';
        space = false;
        if (uint8_t(c) >= 0x80) ascii = false;
        collapsed += c;
    }
    if (ascii) {
        for (char& c : collapsed)
            if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        return collapsed;
    }
    // Full case folding, so that "ẞ" matches "SS" and "ss".
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(collapsed);
    u.foldCase();
    std::string out;
    u.toUTF8String(out);
    return out;
}

bool link_destination(std::string_view s, size_t& i, std::string_view& dest) {
    size_t j = i;
    if (j < s.size() && s[j] == '<') {
        ++j;
        while (j < s.size()) {
            char c = s[j];
            if (c == '>') {
                dest = s.substr(i + 1, j - i - 1);
                i = j + 1;
                return true;
            }
            if (c == '\n' || c == '<') return false;
            j += c == '\\' && j + 1 < s.size() && is_ascii_punct(s[j + 1]) ? 2 : 1;
        }
        return false;
    }
    // Parentheses nest to a fixed depth, which bounds the look-ahead of a failed attempt.
    int depth = 0;
    while (j < s.size()) {
        const char c = s[j];
        if (c == '\\' && j + 1 < s.size() && is_ascii_punct(s[j + 1])) {
            j += 2;
            continue;
        }
        if (uint8_t(c) <= 0x20 || c == 0x7F) break;
        if (c == '(') {
            if (++depth > 32) return false;
        } else if (c == ')') {
            if (depth == 0) break;
            --depth;
        }
        ++j;
    }
    if (j == i || depth != 0) return false;
    dest = s.substr(i, j - i);
    i = j;
    return true;
}

bool link_title(std::string_view s, size_t& i, std::string_view& title) {
    if (i >= s.size()) return false;
    const char open = s[i];
    const char close = open == '(' ? ')' : open;
    if (open != '"' && open != '\'' && open != '(') return false;
    size_t j = i + 1;
    while (j < s.size()) {
        const char c = s[j];
        if (c == '\\' && j + 1 < s.size() && is_ascii_punct(s[j + 1])) {
            j += 2;
            continue;
        }
        if (c == close) {
            title = s.substr(i + 1, j - i - 1);
            i = j + 1;
            return true;
        }
        if (open == '(' && c == '(') return false;
        ++j;
    }
    return false;
}

bool link_label(std::string_view s, size_t& i, std::string_view& label) {
    size_t j = i + 1;
    bool content = false;
    while (j < s.size() && j - i <= 1000) {
        const char c = s[j];
        if (c == '\\' && j + 1 < s.size() && is_ascii_punct(s[j + 1])) {
            j += 2;
            content = true;
            continue;
        }
        if (c == '[') return false;
        if (c == ']') {
            if (!content || j - i - 1 > 999) return false;
            label = s.substr(i + 1, j - i - 1);
            i = j + 1;
            return true;
        }
        if (c != ' ' && c != '\t' && c != '\n') content = true;
        ++j;
    }
    return false;
}

size_t HtmlSearch::find(std::string_view what, size_t from) {
    Memo* m = nullptr;
    for (Memo& cand : memo_)
        if (!cand.used || cand.what == what) {
            m = &cand;
            break;
        }
    if (m && m->used && m->from <= from) {
        if (m->found == std::string_view::npos) return m->found;
        if (m->found >= from) return m->found;
    }
    size_t found = s_.find(what, from);
    if (m) *m = Memo{what, from, found, true};
    return found;
}

namespace {

bool is_ws(char c) {
    return c == ' ' || c == '\t' || c == '\n';
}

// White space with at most one line ending.
size_t skip_ws(std::string_view s, size_t j) {
    bool newline = false;
    while (j < s.size() && is_ws(s[j])) {
        if (s[j] == '\n') {
            if (newline) break;
            newline = true;
        }
        ++j;
    }
    return j;
}

size_t tag_name(std::string_view s, size_t j) {
    if (j >= s.size() || !is_alpha(s[j])) return 0;
    size_t k = j + 1;
    while (k < s.size() && (is_alnum(s[k]) || s[k] == '-'))
        ++k;
    return k;
}

// An open tag at s[i] == '<' (s[i + 1] a letter): the index after its ">", or 0.
size_t open_tag(std::string_view s, size_t i, HtmlSearch& search) {
    size_t j = tag_name(s, i + 1);
    if (!j) return 0;
    for (;;) {
        size_t k = skip_ws(s, j);
        if (k >= s.size()) return 0;
        if (s[k] == '>') return k + 1;
        if (s[k] == '/') return k + 1 < s.size() && s[k + 1] == '>' ? k + 2 : 0;
        if (k == j) return 0; // an attribute must follow white space
        const char c = s[k];
        if (!(is_alpha(c) || c == '_' || c == ':')) return 0;
        ++k;
        while (k < s.size() &&
               (is_alnum(s[k]) || s[k] == '_' || s[k] == '.' || s[k] == ':' || s[k] == '-'))
            ++k;
        j = k;
        size_t v = skip_ws(s, k);
        if (v < s.size() && s[v] == '=') {
            v = skip_ws(s, v + 1);
            if (v >= s.size()) return 0;
            if (s[v] == '"' || s[v] == '\'') {
                size_t end = search.find(s[v] == '"' ? "\"" : "'", v + 1);
                if (end == std::string_view::npos) return 0;
                j = end + 1;
            } else {
                size_t e = v;
                while (e < s.size() && !is_ws(s[e]) && !std::strchr("\"'=<>`", s[e]))
                    ++e;
                if (e == v) return 0;
                j = e;
            }
        }
    }
}

size_t closing_tag(std::string_view s, size_t i) {
    size_t j = tag_name(s, i + 2);
    if (!j) return 0;
    j = skip_ws(s, j);
    return j < s.size() && s[j] == '>' ? j + 1 : 0;
}

} // namespace

size_t inline_html(std::string_view s, size_t i, HtmlSearch& search) {
    if (i + 1 >= s.size()) return 0;
    const char c = s[i + 1];
    if (is_alpha(c)) {
        size_t end = open_tag(s, i, search);
        return end ? end - i : 0;
    }
    if (c == '/') {
        size_t end = closing_tag(s, i);
        return end ? end - i : 0;
    }
    if (c == '?') {
        size_t end = search.find("?>", i + 2);
        return end == std::string_view::npos ? 0 : end + 2 - i;
    }
    if (c != '!' || i + 2 >= s.size()) return 0;
    std::string_view rest = s.substr(i + 2);
    if (rest.starts_with("--")) {
        if (rest.starts_with("-->")) return 5;
        if (rest.starts_with("--->")) return 6;
        size_t end = search.find("-->", i + 4);
        return end == std::string_view::npos ? 0 : end + 3 - i;
    }
    if (rest.starts_with("[CDATA[")) {
        size_t end = search.find("]]>", i + 9);
        return end == std::string_view::npos ? 0 : end + 3 - i;
    }
    if (is_alpha(rest[0])) {
        size_t end = search.find(">", i + 3);
        return end == std::string_view::npos ? 0 : end + 1 - i;
    }
    return 0;
}

bool complete_tag_line(std::string_view s, size_t i) {
    HtmlSearch search(s);
    size_t end = 0;
    if (i + 1 < s.size() && is_alpha(s[i + 1]))
        end = open_tag(s, i, search);
    else if (i + 1 < s.size() && s[i + 1] == '/')
        end = closing_tag(s, i);
    if (!end) return false;
    for (size_t k = end; k < s.size(); ++k)
        if (!is_space_or_tab(s[k]) && s[k] != '\n') return false;
    return true;
}

} // namespace sorbak::md::scan
