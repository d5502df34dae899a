// Small scanners shared by the block and inline parsers: characters, entities, labels,
// link destinations and titles, and raw HTML.
#pragma once

#include "ir/utf8.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace sorbak::md::scan {

inline bool is_space_or_tab(char c) {
    return c == ' ' || c == '\t';
}
inline bool is_ascii_punct(char c) {
    return (c >= '!' && c <= '/') || (c >= ':' && c <= '@') || (c >= '[' && c <= '`') ||
           (c >= '{' && c <= '~');
}
inline bool is_alpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
inline bool is_digit(char c) {
    return c >= '0' && c <= '9';
}
inline bool is_alnum(char c) {
    return is_alpha(c) || is_digit(c);
}

// The code point at s[i] and its length; invalid bytes read as U+FFFD of length 1.
char32_t decode(std::string_view s, size_t i, size_t& len);
// The code point that ends just before s[i] (i > 0).
char32_t decode_before(std::string_view s, size_t i);
using sorbak::append_utf8; // the core's own encoder, ir/utf8.h
// Unicode white space as emphasis flanking sees it (Zs, tab, line feed, form feed, return).
bool is_unicode_space(char32_t cp);
// Unicode punctuation and symbols (general categories P and S), ASCII included.
bool is_unicode_punct(char32_t cp);

// An entity or numeric character reference at s[i] == '&': its length, with its text
// appended to out; 0 when there is none.
size_t entity(std::string_view s, size_t i, std::string& out);
// s with backslash escapes and character references resolved.
void unescape(std::string_view s, std::string& out);
// A label as link reference definitions are matched: case-folded, inner white space
// collapsed to one space, trimmed.
std::string normalize_label(std::string_view label);

// A link destination at s[i]; on success i moves past it and dest holds its raw text
// (without angle brackets).
bool link_destination(std::string_view s, size_t& i, std::string_view& dest);
// A link title at s[i] ("…", '…' or (…)); on success i moves past it, title is the raw inside.
bool link_title(std::string_view s, size_t& i, std::string_view& title);
// A link label at s[i] == '['; on success i moves past the "]" and label is the raw inside.
// Labels hold at most 999 characters and no unescaped brackets.
bool link_label(std::string_view s, size_t& i, std::string_view& label);

// Searches for the end markers of raw HTML constructs remember how far they looked, so that a
// text full of unclosed "<?" or "<![CDATA[" is searched once, not once per opening.
class HtmlSearch {
public:
    explicit HtmlSearch(std::string_view s) : s_(s) {}
    // The index of the first occurrence of what (one of the fixed markers) at or after from.
    size_t find(std::string_view what, size_t from);

private:
    struct Memo {
        std::string_view what;
        size_t from = 0;  // the last search started here ...
        size_t found = 0; // ... and found this (npos: nothing after from)
        bool used = false;
    };
    std::string_view s_;
    Memo memo_[6];
};

// Raw inline HTML at s[i] == '<': its length, or 0.
size_t inline_html(std::string_view s, size_t i, HtmlSearch& search);
// An open tag or closing tag at s[i] == '<' that the rest of the line may follow only with
// blanks (an HTML block of the seventh kind); s is one line.
bool complete_tag_line(std::string_view s, size_t i);

} // namespace sorbak::md::scan
