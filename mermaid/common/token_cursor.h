// A cursor over one line of a source for the small token grammars (radar, sankey,
// treemap, requirement): it reads identifiers, quoted strings, numbers and punctuation,
// and knows the source offset of where it stands so that errors point at the right
// column.
#pragma once

#include "common/lines.h"

#include <string>
#include <string_view>

namespace mermaid {

class TokenCursor {
public:
    TokenCursor(std::string_view text, size_t offset) : text_(text), base_(offset) {}

    // The source offset of the current position (after skipping blanks).
    size_t offset() {
        skip_blanks();
        return base_ + pos_;
    }
    bool at_end() {
        skip_blanks();
        return pos_ >= text_.size();
    }
    std::string_view rest() {
        skip_blanks();
        return text_.substr(pos_);
    }
    char peek() {
        skip_blanks();
        return pos_ < text_.size() ? text_[pos_] : '\0';
    }
    // Consumes `c` if it comes next.
    bool eat(char c) {
        if (peek() != c) return false;
        ++pos_;
        return true;
    }
    // Consumes the word `w` if it comes next as a whole word (not followed by a letter,
    // digit, '_' or '-').
    bool eat_word(std::string_view w) {
        skip_blanks();
        if (text_.substr(pos_, w.size()) != w) return false;
        size_t end = pos_ + w.size();
        if (end < text_.size() && (ident_char(text_[end]) || text_[end] == '-')) return false;
        pos_ = end;
        return true;
    }
    // An identifier: a letter or '_', then letters, digits and '_'.
    bool identifier(std::string& out) {
        skip_blanks();
        if (pos_ >= text_.size() || !ident_start(text_[pos_])) return false;
        size_t start = pos_;
        while (pos_ < text_.size() && ident_char(text_[pos_]))
            ++pos_;
        out.assign(text_.substr(start, pos_ - start));
        return true;
    }
    // A string in double (or, with single, also single) quotes; no escapes. Returns false
    // without moving when no quote comes next; sets `unclosed` when the line ends first.
    bool quoted(std::string& out, bool& unclosed, bool single = false) {
        unclosed = false;
        char q = peek();
        if (q != '"' && !(single && q == '\'')) return false;
        size_t close = text_.find(q, pos_ + 1);
        if (close == std::string_view::npos) {
            unclosed = true;
            return false;
        }
        out.assign(text_.substr(pos_ + 1, close - pos_ - 1));
        pos_ = close + 1;
        return true;
    }
    // A decimal number (optionally signed) up to the next character that cannot be part
    // of one.
    bool number(double& out) {
        skip_blanks();
        size_t start = pos_, end = pos_;
        while (end < text_.size() &&
               (std::string_view("+-.0123456789").find(text_[end]) != std::string_view::npos))
            ++end;
        if (!parse_number(text_.substr(start, end - start), out)) return false;
        pos_ = end;
        return true;
    }

    static bool ident_start(char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
    }
    static bool ident_char(char c) { return ident_start(c) || (c >= '0' && c <= '9'); }

private:
    void skip_blanks() {
        while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t'))
            ++pos_;
    }
    std::string_view text_;
    size_t base_ = 0;
    size_t pos_ = 0;
};

} // namespace mermaid
