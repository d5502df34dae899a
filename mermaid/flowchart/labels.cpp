/*
 * Turns raw flowchart label text into display text. Known HTML formatting tags are dropped and
 * <br> becomes a newline. Named and numeric entities, written with '&' or '#', become UTF-8
 * characters. In labels wrapped in backticks, markdown emphasis becomes text::kBold or
 * text::kItalic markers, and Font Awesome icon references are removed. decode_label walks the
 * string once and tries, at each position, a tag, then an entity, then emphasis, then an icon; a
 * helper that returns 0 means no match, and the byte is copied as text. Finally each line is
 * trimmed of spaces, and leading and trailing blank lines are dropped.
 */
#include "flowchart/labels.h"

#include "common/statements.h"
#include "common/text.h"

#include <cctype>
#include <cstdlib>

namespace mermaid::flowchart {
namespace {

void append_utf8(std::string& out, char32_t c) {
    // 0, values above the Unicode maximum and surrogates become U+FFFD; the rest is encoded in 1
    // to 4 bytes, e.g. 0xE9 gives 0xC3 0xA9.
    if (c == 0 || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

struct Entity {
    const char* name;
    char32_t code;
};
constexpr Entity kEntities[] = {
    {"quot", '"'},      {"amp", '&'},      {"lt", '<'},       {"gt", '>'},        {"apos", '\''},
    {"nbsp", 0xA0},     {"copy", 0xA9},    {"reg", 0xAE},     {"deg", 0xB0},      {"plusmn", 0xB1},
    {"middot", 0xB7},   {"times", 0xD7},   {"divide", 0xF7},  {"ndash", 0x2013},  {"mdash", 0x2014},
    {"lsquo", 0x2018},  {"rsquo", 0x2019}, {"ldquo", 0x201C}, {"rdquo", 0x201D},  {"bull", 0x2022},
    {"hellip", 0x2026}, {"euro", 0x20AC},  {"trade", 0x2122}, {"larr", 0x2190},   {"uarr", 0x2191},
    {"rarr", 0x2192},   {"darr", 0x2193},  {"harr", 0x2194},  {"hearts", 0x2665}, {"check", 0x2713},
    {"semi", ';'},      {"colon", ':'},    {"num", '#'},      {"lpar", '('},      {"rpar", ')'},
    {"lsqb", '['},      {"rsqb", ']'},     {"lbrace", '{'},   {"rbrace", '}'},    {"vert", '|'},
};

// "#name;", "#35;", "&name;", "&#35;", "&#x23;" at s[i]; returns the length consumed.
size_t entity(std::string_view s, size_t i, std::string& out) {
    size_t semi = s.find(';', i + 1);
    // The ';' must come within 12 characters of the start, so a lone '#' or '&' in text is kept as
    // it is.
    if (semi == std::string_view::npos || semi - i > 12) return 0;
    std::string_view body = s.substr(i + 1, semi - i - 1);
    // "&#" forms lose their '#', so "#35;" and "&#35;" both reach the digit check as "35".
    if (!body.empty() && body[0] == '#' && s[i] == '&')
        body.remove_prefix(1);
    else if (s[i] == '&' && !body.empty() && body[0] == '#')
        return 0;
    if (body.empty()) return 0;
    bool digits = true;
    for (char c : body)
        digits = digits && std::isdigit(static_cast<unsigned char>(c));
    // Decimal code point, e.g. "#35;" gives '#'.
    if (digits) {
        append_utf8(out,
                    static_cast<char32_t>(std::strtoul(std::string(body).c_str(), nullptr, 10)));
        return semi - i + 1;
    }
    // Hex needs an 'x' and at least one digit, e.g. "&#x23;".
    if ((body[0] == 'x' || body[0] == 'X') && body.size() > 1) {
        bool hex = true;
        for (char c : body.substr(1))
            hex = hex && std::isxdigit(static_cast<unsigned char>(c));
        if (hex) {
            append_utf8(out, static_cast<char32_t>(
                                 std::strtoul(std::string(body.substr(1)).c_str(), nullptr, 16)));
            return semi - i + 1;
        }
    }
    // Names are case-sensitive and work after either '&' or '#', e.g. "#amp;".
    for (const Entity& e : kEntities)
        if (body == e.name) {
            append_utf8(out, e.code);
            return semi - i + 1;
        }
    // 0 makes the caller keep the '#' or '&' as text.
    return 0;
}

// An HTML tag at s[i] that labels may use for formatting; returns its length, and sets
// `line_break` for <br>.
size_t tag(std::string_view s, size_t i, bool& line_break) {
    // A leading '/' and a trailing '/' are stripped, so "</b>" and "<br/>" match. The name is the
    // letters that follow; anything after it must be spaces, except that span may carry
    // attributes. Names are compared without regard to case.
    size_t close = s.find('>', i);
    if (close == std::string_view::npos) return 0;
    std::string_view inner = s.substr(i + 1, close - i - 1);
    if (!inner.empty() && inner[0] == '/') inner.remove_prefix(1);
    if (!inner.empty() && inner.back() == '/') inner.remove_suffix(1);
    size_t name_end = 0;
    while (name_end < inner.size() && std::isalpha(static_cast<unsigned char>(inner[name_end])))
        ++name_end;
    std::string_view name = inner.substr(0, name_end);
    std::string_view rest = inner.substr(name_end);
    for (char c : rest)
        if (c != ' ' && name != "span") return 0;
    // line_break is only read when a length is returned.
    line_break = iequals(name, "br");
    static constexpr std::string_view kTags[] = {
        "br", "b", "i", "u", "s", "em", "strong", "small", "sub", "sup", "code", "span", "p"};
    for (auto t : kTags)
        if (iequals(name, t)) return close - i + 1;
    return 0;
}

} // namespace

std::string decode_label(std::string_view raw, bool quoted) {
    // Markdown applies only to quoted labels wrapped in backticks, which are removed.
    bool markdown = quoted && raw.size() >= 2 && raw.front() == '`' && raw.back() == '`';
    if (markdown) raw = raw.substr(1, raw.size() - 2);
    std::string out;
    for (size_t i = 0; i < raw.size();) {
        char c = raw[i];
        // A '<' that is not a known tag falls through and stays as text.
        if (c == '<') {
            bool br = false;
            if (size_t n = tag(raw, i, br)) {
                if (br) out += '\n';
                i += n;
                continue;
            }
        }
        if (c == '#' || c == '&') {
            if (size_t n = entity(raw, i, out)) {
                i += n;
                continue;
            }
        }
        if (markdown && (c == '*' || c == '_')) {
            // Emphasis: "**" or "__" switches bold, a single one italic. An underscore
            // inside a word (snake_case) is text.
            bool doubled = i + 1 < raw.size() && raw[i + 1] == c;
            auto word_char = [](char ch) {
                return std::isalnum(static_cast<unsigned char>(ch)) ||
                       static_cast<unsigned char>(ch) >= 0x80;
            };
            // E.g. in "snake_case" the '_' has word characters on both sides and stays, while
            // "__x__" at the start gives bold markers.
            bool inside_word = c == '_' && i > 0 && word_char(raw[i - 1]) &&
                               i + (doubled ? 2 : 1) < raw.size() &&
                               word_char(raw[i + (doubled ? 2 : 1)]);
            if (!inside_word) {
                out += doubled ? text::kBold : text::kItalic;
                i += doubled ? 2 : 1;
                continue;
            }
        }
        // Font Awesome icon references (fa:fa-car) need an icon font we do not have.
        if (c == 'f' && (i == 0 || raw[i - 1] == ' ' || raw[i - 1] == '\n') &&
            (raw.substr(i, 6) == "fa:fa-" || raw.substr(i, 7) == "fab:fa-" ||
             raw.substr(i, 7) == "fas:fa-" || raw.substr(i, 7) == "far:fa-")) {
            // Skips past "fa-", the icon name (letters, digits and '-') and any following spaces:
            // "fa:fa-car Go" leaves "Go". Only matched at the start of the label or after a space
            // or newline.
            size_t j = raw.find("fa-", i) + 3;
            while (j < raw.size() &&
                   (std::isalnum(static_cast<unsigned char>(raw[j])) || raw[j] == '-'))
                ++j;
            while (j < raw.size() && raw[j] == ' ')
                ++j;
            i = j;
            continue;
        }
        // Carriage returns and tabs become spaces so the trimming below removes them.
        if (c == '\r' || c == '\t') c = ' ';
        out += c;
        ++i;
    }
    // Trim each line and drop indentation of quoted multi-line labels.
    std::string result;
    size_t start = 0;
    // The <= also handles the last line. Each line loses its outer spaces, e.g. "  a \n  b" gives
    // "a\nb"; blank lines inside are kept, and only leading and trailing ones are dropped below.
    while (start <= out.size()) {
        size_t nl = out.find('\n', start);
        if (nl == std::string::npos) nl = out.size();
        std::string_view line = std::string_view(out).substr(start, nl - start);
        while (!line.empty() && line.front() == ' ')
            line.remove_prefix(1);
        while (!line.empty() && line.back() == ' ')
            line.remove_suffix(1);
        if (start) result += '\n';
        result += line;
        start = nl + 1;
    }
    while (!result.empty() && result.back() == '\n')
        result.pop_back();
    while (!result.empty() && result.front() == '\n')
        result.erase(0, 1);
    return result;
}

} // namespace mermaid::flowchart
