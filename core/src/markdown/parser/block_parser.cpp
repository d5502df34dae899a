// The block phase: lines in, a tree of blocks out, with paragraphs and headings keeping
// their raw inline content. Follows the CommonMark reference algorithm: a stack of open
// blocks that each line either continues or closes, then new block starts, then the line's
// text for the innermost block. The stack is a vector, so nesting depth costs no recursion.
#include "markdown/parser/parse.h"
#include "markdown/parser/refs.h"
#include "markdown/parser/scan.h"

#include <algorithm>
#include <string>
#include <vector>

namespace sorbak::md {

namespace {

using scan::is_space_or_tab;

// Bits kept in a node's bits field. kLastLineBlank means the block's last line was a blank one.
// kEndsBlank means the block, or the last block nested in it, ends with a blank line. close_tip
// reads kEndsBlank to decide whether a list is tight.
enum : uint8_t { kLastLineBlank = 1, kEndsBlank = 2 };

// The kinds that hold other blocks rather than text of their own.
bool is_container(Kind k) {
    return k == Kind::document || k == Kind::block_quote || k == Kind::list || k == Kind::item ||
           k == Kind::footnote_definition;
}

// A list holds only items, and an item only ever sits in a list. Every other container takes any
// non-item kind, and leaf kinds take nothing. add_child relies on this: it closes tips until one
// of them accepts the new kind.
bool can_contain(Kind parent, Kind child) {
    if (parent == Kind::list) return child == Kind::item;
    return is_container(parent) && parent != Kind::list && child != Kind::item;
}

// Strips newlines as well as blanks, because every line in content_ ends in '\n'.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

// Case-insensitive only for ASCII, and only on s's side: lower must already be lowercase. For
// example, "<SCRIPT>" matches "<script".
bool ieq_prefix(std::string_view s, std::string_view lower) {
    if (s.size() < lower.size()) return false;
    for (size_t i = 0; i < lower.size(); ++i) {
        char c = s[i];
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        if (c != lower[i]) return false;
    }
    return true;
}

// Tries a match only where s holds '<', so the needle must start with '<', as every end tag passed
// to it does.
bool icontains(std::string_view s, std::string_view lower) {
    if (s.size() < lower.size()) return false;
    for (size_t i = 0; i + lower.size() <= s.size(); ++i)
        if (s[i] == '<' && ieq_prefix(s.substr(i), lower)) return true;
    return false;
}

// Tag names, in lowercase, that start an HTML block of the sixth kind. The candidate name is
// lowercased before lookup.
constexpr std::string_view kBlockTags[] = {
    "address",  "article",  "aside",    "base",       "basefont", "blockquote", "body",   "caption",
    "center",   "col",      "colgroup", "dd",         "details",  "dialog",     "dir",    "div",
    "dl",       "dt",       "fieldset", "figcaption", "figure",   "footer",     "form",   "frame",
    "frameset", "h1",       "h2",       "h3",         "h4",       "h5",         "h6",     "head",
    "header",   "hr",       "html",     "iframe",     "legend",   "li",         "link",   "main",
    "menu",     "menuitem", "nav",      "noframes",   "ol",       "optgroup",   "option", "p",
    "param",    "search",   "section",  "summary",    "table",    "tbody",      "td",     "tfoot",
    "th",       "thead",    "title",    "tr",         "track",    "ul"};

// The kind (1 to 7) of HTML block that s (a line from its first non-blank) starts, or 0.
int html_block_start(std::string_view s, bool may_be_seventh) {
    // At least "<" and one more character are needed, because s[1] is read below.
    if (s.size() < 2 || s[0] != '<') return 0;
    // Kind 1 is one of these raw-text elements followed by a blank, '>' or the line's end (read as
    // '\n'). "<scripts" therefore does not count.
    for (std::string_view tag : {"<script", "<pre", "<style", "<textarea"})
        if (ieq_prefix(s, tag)) {
            char c = s.size() > tag.size() ? s[tag.size()] : '\n';
            if (c == ' ' || c == '\t' || c == '\n' || c == '>') return 1;
        }
    if (s.starts_with("<!--")) return 2;
    if (s.starts_with("<?")) return 3;
    if (s.starts_with("<![CDATA[")) return 5;
    // "<!" followed by an ASCII letter, as in "<!DOCTYPE html>", is the fourth kind.
    if (s.size() > 2 && s[1] == '!' && scan::is_alpha(s[2])) return 4;
    // A closing tag's name starts after "</", an opening tag's after "<". j then runs over the
    // name's letters and digits.
    size_t i = s[1] == '/' ? 2 : 1;
    size_t j = i;
    while (j < s.size() && scan::is_alnum(s[j]))
        ++j;
    if (j > i) {
        std::string name(s.substr(i, j - i));
        for (char& c : name)
            if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        // For example, "<DIV class=x>" lowercases to "div" and is followed by a blank, giving 6.
        // "<divx>" reads the name "divx", which is not in the list.
        if (std::find(std::begin(kBlockTags), std::end(kBlockTags), name) != std::end(kBlockTags)) {
            char c = j < s.size() ? s[j] : '\n';
            if (c == ' ' || c == '\t' || c == '\n' || c == '>' ||
                (c == '/' && j + 1 < s.size() && s[j + 1] == '>'))
                return 6;
        }
    }
    // Any complete open or close tag alone on its line is kind 7, but only when may_be_seventh is
    // set. The caller clears it where the line would otherwise belong to a paragraph, so kind 7
    // never interrupts one.
    if (may_be_seventh && scan::complete_tag_line(s, 0)) {
        // Not the raw-text elements of the first kind.
        for (std::string_view tag : {"<script", "<pre", "<style", "<textarea", "</script", "</pre",
                                     "</style", "</textarea"})
            if (ieq_prefix(s, tag)) {
                char c = s.size() > tag.size() ? s[tag.size()] : '\n';
                if (!scan::is_alnum(c) && c != '-') return 0;
            }
        return 7;
    }
    return 0;
}

// Kinds 1 to 5 end on the line that contains their end marker. Kinds 6 and 7 end at a blank line,
// which continues() handles, so they fall to the default case here. Only kind 1's end tags are
// matched without regard to letter case.
bool html_block_ends(int type, std::string_view line) {
    switch (type) {
    case 1:
        return icontains(line, "</script>") || icontains(line, "</pre>") ||
               icontains(line, "</style>") || icontains(line, "</textarea>");
    case 2:
        return line.find("-->") != std::string_view::npos;
    case 3:
        return line.find("?>") != std::string_view::npos;
    case 4:
        return line.find('>') != std::string_view::npos;
    case 5:
        return line.find("]]>") != std::string_view::npos;
    default:
        return false;
    }
}

// Splits a table row into its cells' raw text: outer pipes dropped, cells trimmed, "\|"
// unescaped to "|" (also inside code spans, as tables require).
std::vector<std::string> split_row(std::string_view row) {
    // For example, "| a | b \| c |" is trimmed and loses its leading pipe, giving cells "a" and "b
    // | c". The final pipe closes "b | c" and leaves pending false, so no empty cell is added
    // after it.
    std::vector<std::string> cells;
    row = trim(row);
    if (!row.empty() && row.front() == '|') row.remove_prefix(1);
    std::string cell;
    bool pending = false;
    for (size_t i = 0; i < row.size(); ++i) {
        const char c = row[i];
        // The scan stops at the next bracket. Only a "]]" there makes the whole "[[t|x]]" one run
        // of the cell; otherwise the '[' is kept as an ordinary character.
        if (c == '[' && i + 1 < row.size() && row[i + 1] == '[') {
            // A wiki link keeps the "|" between its target and its title.
            size_t j = i + 2;
            while (j < row.size() && row[j] != '[' && row[j] != ']')
                ++j;
            if (j + 1 < row.size() && row[j] == ']' && row[j + 1] == ']') {
                cell.append(row.substr(i, j + 2 - i));
                i = j + 1;
                pending = true;
                continue;
            }
        }
        if (c == '\\' && i + 1 < row.size() && row[i + 1] == '|') {
            cell += '|';
            ++i;
            pending = true;
        } else if (c == '|') {
            cells.emplace_back(trim(cell));
            cell.clear();
            pending = false;
        } else {
            cell += c;
            pending = true;
        }
    }
    // Text after the last unescaped pipe becomes a final cell. "a|b" and "a|b|" both give the
    // cells a and b.
    if (pending && !trim(cell).empty())
        cells.emplace_back(trim(cell));
    else if (pending)
        cells.emplace_back();
    return cells;
}

// The alignments of a delimiter row ('l', 'c', 'r' or 0 per column), or none.
bool delimiter_row(std::string_view line, std::string& align) {
    // For example, "| :--- | :-: | --: |" gives "lcr". A line without any pipe cannot pass a
    // separator, so it yields at most one column and is refused.
    align.clear();
    line = trim(line);
    if (line.empty()) return false;
    const bool piped = line.find('|') != std::string_view::npos;
    if (line.front() == '|') line.remove_prefix(1);
    // A trailing pipe is dropped unless a backslash escapes it.
    if (!line.empty() && line.back() == '|' && !(line.size() >= 2 && line[line.size() - 2] == '\\'))
        line.remove_suffix(1);
    size_t i = 0;
    for (;;) {
        while (i < line.size() && is_space_or_tab(line[i]))
            ++i;
        bool left = i < line.size() && line[i] == ':';
        if (left) ++i;
        size_t dashes = 0;
        while (i < line.size() && line[i] == '-')
            ++i, ++dashes;
        bool right = i < line.size() && line[i] == ':';
        if (right) ++i;
        while (i < line.size() && is_space_or_tab(line[i]))
            ++i;
        // Every column needs at least one dash. A lone ":" or an empty cell between two pipes
        // rejects the whole row.
        if (dashes == 0) return false;
        align += left && right ? 'c' : left ? 'l' : right ? 'r' : char(0);
        if (i == line.size()) break;
        if (line[i] != '|') return false;
        ++i;
    }
    return piped || align.size() > 1;
}

// Parse state kept beside each open node. Which fields matter depends on the node's kind.
// created_line tells close_tip and last_flag_ whether the block began on the current line.
struct OpenBlock {
    TNode* node;
    uint32_t created_line = 0;
    char list_char = 0;    // list: bullet or delimiter
    int marker_offset = 0; // item
    int padding = 0;       // item
    char fence = 0;        // fenced code
    int fence_len = 0;
    int fence_offset = 0;
    int html_type = 0;
};

// Runs over the text once, line by line. open_ holds the chain of open blocks from the document
// down to the tip. content_ gathers the raw text of the open leaf until close_tip stores it in the
// node.
class BlockParser {
public:
    // The padding budget is the text's size, or 10000 if that is larger. A 2000-byte text may
    // therefore gain at most 10000 padded table cells in all.
    BlockParser(Pool& pool, Definitions& defs, size_t text_size, bool extensions)
        : pool_(pool), defs_(defs), pad_budget_(std::max<size_t>(10000, text_size)),
          ext_(extensions) {}

    // A final '\n' adds no empty last line, because pos then equals the size. The extra
    // line_number_ step makes every block's created_line smaller than line_number_, so closing all
    // blocks can still apply last_flag_. The loop closes the document node too.
    TNode* run(std::string_view text) {
        TNode* doc = new_node(pool_, Kind::document);
        open_.push_back(OpenBlock{doc});
        size_t pos = 0;
        while (pos < text.size()) {
            size_t eol = text.find('\n', pos);
            if (eol == std::string_view::npos) eol = text.size();
            process_line(text.substr(pos, eol - pos));
            pos = eol + 1;
        }
        ++line_number_;
        while (!open_.empty())
            close_tip();
        return doc;
    }

private:
    // ---- the current line ----
    char peek(size_t i) const { return i < line_.size() ? line_[i] : '\n'; }

    // Looks ahead from offset_/column_ without moving them. Tabs advance to the next multiple of
    // four columns, so indent_ counts columns, not bytes. For example, "\t  x" from column 0 gives
    // next_nonspace_ 3 and indent_ 6.
    void find_next_nonspace() {
        size_t i = offset_;
        size_t cols = column_;
        while (i < line_.size()) {
            if (line_[i] == ' ') {
                ++i;
                ++cols;
            } else if (line_[i] == '\t') {
                ++i;
                cols += 4 - cols % 4;
            } else {
                break;
            }
        }
        blank_ = i >= line_.size();
        next_nonspace_ = i;
        next_nonspace_column_ = cols;
        indent_ = int(next_nonspace_column_ - column_);
    }

    // With columns set, count is in columns. A tab wider than what remains is split: column_ moves
    // while offset_ stays on the tab, and partially_consumed_tab_ is set. For example, at column 2
    // taking 1 column of a tab reaches column 3 and keeps the tab.
    void advance_offset(size_t count, bool columns) {
        while (count > 0 && offset_ < line_.size()) {
            if (line_[offset_] == '\t') {
                size_t to_tab = 4 - column_ % 4;
                if (columns) {
                    partially_consumed_tab_ = to_tab > count;
                    size_t take = std::min(to_tab, count);
                    column_ += take;
                    offset_ += partially_consumed_tab_ ? 0 : 1;
                    count -= take;
                } else {
                    partially_consumed_tab_ = false;
                    column_ += to_tab;
                    offset_ += 1;
                    count -= 1;
                }
            } else {
                partially_consumed_tab_ = false;
                ++offset_;
                ++column_;
                --count;
            }
        }
    }

    // Valid only right after find_next_nonspace at the current position, since it jumps to what
    // that call found.
    void advance_next_nonspace() {
        offset_ = next_nonspace_;
        column_ = next_nonspace_column_;
        partially_consumed_tab_ = false;
    }

    // The rest of a half-used tab is written as spaces, so nested content keeps its visual
    // columns. At column 3 that is one space. Every line added ends with '\n'.
    void add_line() {
        if (partially_consumed_tab_) {
            ++offset_;
            content_.append(4 - column_ % 4, ' ');
        }
        if (offset_ < line_.size()) content_.append(line_.substr(offset_));
        content_ += '\n';
    }

    // ---- the stack of open blocks ----
    TNode* tip() const { return open_.back().node; }

    // Closes the blocks the current line did not continue. all_closed_ then rules out lazy
    // continuation for the rest of the line.
    void close_unmatched() {
        while (open_.size() > last_matched_ + 1)
            close_tip();
        all_closed_ = true;
    }

    // Closes unmatched blocks, then closes tips that cannot hold the new kind. The new node
    // becomes both the tip and the last matched block. content_ is cleared because it now belongs
    // to the newly opened leaf. Every new kind except lists and footnote definitions goes on
    // hard_.
    OpenBlock& add_child(Kind kind) {
        close_unmatched();
        while (!can_contain(tip()->kind, kind))
            close_tip();
        // An item with content lets blank lines pass from now on.
        if (!hard_.empty() && hard_.back() == open_.size() - 1 && tip()->kind == Kind::item)
            hard_.pop_back();
        TNode* n = new_node(pool_, kind);
        tip()->append(n);
        if (kind != Kind::list && kind != Kind::footnote_definition) hard_.push_back(open_.size());
        open_.push_back(OpenBlock{n, line_number_});
        last_matched_ = open_.size() - 1;
        content_.clear();
        return open_.back();
    }

    // ---- continuation of open blocks: 0 continues, 1 does not, 2 consumed the line ----
    int continues(OpenBlock& b) {
        // The caller has just run find_next_nonspace, so indent_, blank_ and next_nonspace_
        // describe what is left of the line at this block's level.
        TNode* n = b.node;
        switch (n->kind) {
        case Kind::block_quote:
            // Up to three columns of indent, then '>', then one optional blank. The blank is taken
            // by column, so a tab gives up only one column.
            if (indent_ <= 3 && peek(next_nonspace_) == '>') {
                advance_next_nonspace();
                advance_offset(1, false);
                if (is_space_or_tab(peek(offset_))) advance_offset(1, true);
                return 0;
            }
            return 1;
        case Kind::item:
            // Indentation first: a blank line keeps what it has beyond the item's content
            // column, as a line of a fenced block inside the item.
            if (indent_ >= b.marker_offset + b.padding) {
                advance_offset(size_t(b.marker_offset + b.padding), true);
                return 0;
            }
            // On a blank line, an item that has no child yet ends, so an item may begin with at
            // most one blank line. An item with content keeps going.
            if (blank_) {
                if (!n->first) return 1;
                advance_next_nonspace();
                return 0;
            }
            return 1;
        case Kind::footnote_definition:
            // Blank lines pass. Other lines need four columns of indent, and those four are
            // consumed.
            if (blank_) return 0;
            if (indent_ >= 4) {
                advance_offset(4, true);
                return 0;
            }
            return 1;
        case Kind::code_block:
            // flag marks a fenced block. A closing fence has up to three columns of indent, at
            // least as many of the same character as the opening, and only blanks after. A block
            // opened with "````" is therefore not closed by "```".
            if (n->flag) {
                if (indent_ <= 3 && peek(next_nonspace_) == b.fence) {
                    size_t i = next_nonspace_;
                    while (i < line_.size() && line_[i] == b.fence)
                        ++i;
                    if (int(i - next_nonspace_) >= b.fence_len) {
                        size_t j = i;
                        while (j < line_.size() && is_space_or_tab(line_[j]))
                            ++j;
                        if (j == line_.size()) {
                            n->bits |= kFenceClosed;
                            close_tip();
                            return 2;
                        }
                    }
                }
                // Each content line loses up to as many leading blanks as the opening fence was
                // indented. With a fence at indent 2, "  x" becomes "x".
                for (int i = b.fence_offset; i > 0 && is_space_or_tab(peek(offset_)); --i)
                    advance_offset(1, true);
                return 0;
            }
            // An indented block continues on four columns of indent. A blank line passes too, and
            // trailing blank lines are trimmed when the block closes.
            if (indent_ >= 4) {
                advance_offset(4, true);
                return 0;
            }
            if (blank_) {
                advance_next_nonspace();
                return 0;
            }
            return 1;
        case Kind::html_block:
            // Kinds 6 and 7 end at a blank line, which is not included. Kinds 1 to 5 take every
            // line until process_line finds their end marker.
            return blank_ && (b.html_type == 6 || b.html_type == 7) ? 1 : 0;
        case Kind::paragraph:
        case Kind::table:
            // A non-blank line continues the block here, but a new block start later on the line
            // may still close it.
            return blank_ ? 1 : 0;
        case Kind::heading:
        case Kind::thematic_break:
            return 1;
        default:
            return 0; // document, list
        }
    }

    // First it walks the open blocks to find how deep the line continues. Then it tries new block
    // starts from there. Last, it gives the rest of the line to the tip, as lazy paragraph text, a
    // new paragraph, or content of the current leaf.
    void process_line(std::string_view line) {
        line_ = line;
        offset_ = column_ = 0;
        partially_consumed_tab_ = false;
        blank_ = false;
        ++line_number_;

        size_t matched = 0;
        bool all_matched = true;
        // Judged on the whole line before any marker is consumed, whereas blank_ only looks at the
        // rest of the line from the current position.
        const bool blank_line = line_.find_first_not_of(" \t") == std::string_view::npos;
        for (size_t i = 1; i < open_.size(); ++i) {
            find_next_nonspace();
            // For example, with document, list, item, list, item open and both items holding
            // content, hard_ is empty, so all four blocks match at once.
            if (blank_line && (hard_.empty() || i > hard_.back())) {
                // Lists, footnotes and items with content all let a blank line pass: no
                // need to look at each of a deep nest of them on every blank line.
                advance_next_nonspace();
                matched = open_.size() - 1;
                break;
            }
            int r = continues(open_[i]);
            if (r == 2) return; // a closing fence: nothing more on this line
            if (r == 1) {
                all_matched = false;
                break;
            }
            matched = i;
        }
        (void)all_matched;
        // last_matched_ is the deepest block the line continued. all_closed_ is true when every
        // open block continued, so no lazy continuation is possible.
        last_matched_ = matched;
        all_closed_ = matched == open_.size() - 1;
        // Recorded before new starts are tried: an indented line under an open paragraph continues
        // it and does not start indented code.
        const bool maybe_lazy = tip()->kind == Kind::paragraph;

        // New block starts, as long as the innermost block may hold them.
        for (;;) {
            TNode* container = open_[last_matched_].node;
            const Kind ck = container->kind;
            // Code and HTML blocks take their lines as they stand; nothing inside them can start a
            // block.
            if (ck == Kind::code_block || ck == Kind::html_block) break;
            find_next_nonspace();
            const bool indented = indent_ >= 4;
            const char c = peek(next_nonspace_);
            if (!indented && c == '>') {
                advance_next_nonspace();
                advance_offset(1, false);
                if (is_space_or_tab(peek(offset_))) advance_offset(1, true);
                add_child(Kind::block_quote);
                continue;
            }
            if (!indented && c == '#' && start_atx()) break;
            if (!indented && (c == '`' || c == '~') && start_fence()) break;
            if (!indented && c == '<') {
                // For example, in "> text" followed by "<span>", the tip is the quote's paragraph
                // and the quote did not match. The "<span>" line is kept from becoming kind 7 and
                // joins the paragraph lazily.
                const bool lazy_paragraph =
                    !all_closed_ && !blank_ && tip()->kind == Kind::paragraph;
                int type = html_block_start(line_.substr(next_nonspace_),
                                            ck != Kind::paragraph && !lazy_paragraph);
                if (type) {
                    add_child(Kind::html_block).html_type = type;
                    break;
                }
            }
            // A setext underline counts only when the matched container is the open paragraph
            // itself.
            if (!indented && ck == Kind::paragraph && (c == '=' || c == '-') && start_setext())
                break;
            // Tried before list items, so "- - -" and "* * *" become breaks rather than nested
            // lists.
            if (!indented && (c == '*' || c == '-' || c == '_') && thematic_break()) {
                add_child(Kind::thematic_break);
                advance_offset(line_.size() - offset_, false);
                break;
            }
            // A footnote definition is a container, so the loop continues after it. It is only
            // recognised when extensions are on.
            if (!indented && c == '[' && ext_ && start_footnote()) continue;
            if ((!indented || ck == Kind::list) && start_list_item(container)) continue;
            // Indented code needs four columns of indent, a non-blank rest of line and no open
            // paragraph to continue.
            if (indented && !maybe_lazy && !blank_) {
                advance_offset(4, true);
                add_child(Kind::code_block);
                break;
            }
            // A delimiter row below a paragraph turns the paragraph's last line into a table
            // header.
            if (!indented && ck == Kind::paragraph && ext_ && start_table()) break;
            break;
        }

        // The rest of the line.
        if (!all_closed_ && !blank_ && tip()->kind == Kind::paragraph) {
            // The line did not continue every container, yet the tip is still an open paragraph,
            // so the text joins it without closing anything.
            add_line(); // lazy continuation
            return;
        }
        // From here the tip is the container that takes the rest of the line.
        close_unmatched();
        TNode* container = tip();
        // Marks the container's last child as ending blank. For "- a", a blank line, then "- b",
        // the first item then ends blank and has a successor, so close_tip makes the list loose.
        if (blank_ && container->last) container->last->bits |= kLastLineBlank | kEndsBlank;
        const OpenBlock& ob = open_.back();
        // Whether this blank line counts as the last line of the tip when it later closes. It does
        // not count for block quotes, fenced code, or an item opened on this very line with
        // nothing in it.
        last_flag_ = blank_ && !(container->kind == Kind::block_quote ||
                                 (container->kind == Kind::code_block && container->flag) ||
                                 (container->kind == Kind::item && !container->first &&
                                  ob.created_line == line_number_));
        switch (container->kind) {
        case Kind::code_block:
            // A fence's own line holds only the fence and the info string.
            if (!(container->flag && ob.created_line == line_number_)) add_line();
            break;
        case Kind::html_block:
            add_line();
            // Kinds 1 to 5 close on the line holding their end marker, after that line has been
            // added.
            if (ob.html_type <= 5 &&
                html_block_ends(ob.html_type, line_.substr(std::min(offset_, line_.size()))))
                close_tip();
            break;
        case Kind::table:
            // Every non-blank line under an open table becomes a row.
            if (!blank_ && offset_ < line_.size())
                add_table_row(container, line_.substr(offset_), false);
            break;
        case Kind::paragraph:
            add_line();
            break;
        default:
            // In any other container, a non-blank rest of line opens a paragraph. Headings and
            // thematic breaks take nothing more.
            if (next_nonspace_ < line_.size() && !blank_ && container->kind != Kind::heading &&
                container->kind != Kind::thematic_break) {
                add_child(Kind::paragraph);
                advance_next_nonspace();
                add_line();
            }
            break;
        }
    }

    // ---- block starts ----
    bool start_atx() {
        // One to six '#' followed by a blank or the line's end, so "#5" and "#######" are refused.
        // For example, "## Title ##" gives level 2 "Title", "# foo#" keeps "foo#", and "### ###"
        // gives an empty level 3 heading.
        size_t i = next_nonspace_;
        int level = 0;
        while (i < line_.size() && line_[i] == '#' && level < 7)
            ++i, ++level;
        if (level > 6 || (i < line_.size() && !is_space_or_tab(line_[i]))) return false;
        std::string_view rest = line_.substr(i);
        rest = trim(rest);
        // A closing run of "#" goes when it stands alone or follows a blank.
        size_t end = rest.size();
        while (end > 0 && rest[end - 1] == '#')
            --end;
        if (end == 0)
            rest = {};
        else if (end < rest.size() && is_space_or_tab(rest[end - 1]))
            rest = trim(rest.substr(0, end));
        // The rest of the line is consumed so that process_line adds nothing more to the heading.
        advance_next_nonspace();
        TNode* h = add_child(Kind::heading).node;
        h->small = uint8_t(level);
        h->lit = Str::of(pool_.copy(rest));
        advance_offset(line_.size() - offset_, false);
        return true;
    }

    // Three or more backticks or tildes. A backtick fence's info string may not contain a
    // backtick, so "``` a`b" is not a fence. The info string is trimmed, unescaped and stored in
    // aux.
    bool start_fence() {
        const char f = line_[next_nonspace_];
        size_t i = next_nonspace_;
        while (i < line_.size() && line_[i] == f)
            ++i;
        const size_t len = i - next_nonspace_;
        if (len < 3) return false;
        std::string_view info = line_.substr(i);
        if (f == '`' && info.find('`') != std::string_view::npos) return false;
        const int fence_offset = indent_;
        advance_next_nonspace();
        OpenBlock& b = add_child(Kind::code_block);
        b.fence = f;
        b.fence_len = int(len);
        b.fence_offset = fence_offset;
        b.node->flag = 1;
        std::string unescaped;
        scan::unescape(trim(info), unescaped);
        b.node->aux = Str::of(pool_.copy(unescaped));
        advance_offset(line_.size() - offset_, false);
        return true;
    }

    // The line must hold only the underline character and trailing blanks. Link definitions leave
    // the paragraph first, and if nothing remains the line is tried as other starts, so "---" can
    // still be a break. The paragraph node becomes the heading in place: '=' gives level 1, '-'
    // gives level 2.
    bool start_setext() {
        const char c = line_[next_nonspace_];
        size_t i = next_nonspace_;
        while (i < line_.size() && line_[i] == c)
            ++i;
        while (i < line_.size() && is_space_or_tab(line_[i]))
            ++i;
        if (i != line_.size()) return false;
        close_unmatched();
        extract_definitions();
        std::string_view rest = trim(content_);
        if (rest.empty()) return false;
        TNode* h = tip();
        h->kind = Kind::heading;
        h->small = c == '=' ? 1 : 2;
        h->lit = Str::of(pool_.copy(rest));
        content_.clear();
        advance_offset(line_.size() - offset_, false);
        return true;
    }

    // A line of nested list markers ("- - - - … x") asks at every level whether the rest
    // is a thematic break; the answer found once for the line answers the later asks too.
    bool thematic_break() {
        // A remembered failure still applies when the new start lies at or after the old one and
        // before the first bad byte. For example, "- - - x" fails once with bad byte 6; the ask at
        // offset 2, after the first marker, is answered without a scan.
        const char c = line_[next_nonspace_];
        if (tb_line_ == line_number_ && tb_char_ == c && next_nonspace_ >= tb_from_ &&
            (tb_bad_ == std::string_view::npos || next_nonspace_ < tb_bad_))
            return false;
        // Blanks may separate the characters; three or more of them make a break.
        int count = 0;
        for (size_t i = next_nonspace_; i < line_.size(); ++i) {
            if (line_[i] == c) {
                ++count;
            } else if (!is_space_or_tab(line_[i])) {
                remember_no_break(c, i);
                return false;
            }
        }
        if (count >= 3) return true;
        remember_no_break(c, std::string_view::npos); // fewer still from any later start
        return false;
    }

    void remember_no_break(char c, size_t bad) {
        tb_line_ = line_number_;
        tb_char_ = c;
        tb_from_ = next_nonspace_;
        tb_bad_ = bad;
    }

    // "[^label]:" with a non-empty label free of blanks, ']' and NUL. For example, "[^note]: text"
    // gives label "note" and leaves "text" for the definition's paragraph. try_emplace lets the
    // first definition of a normalised label win.
    bool start_footnote() {
        size_t i = next_nonspace_;
        if (peek(i + 1) != '^') return false;
        size_t j = i + 2;
        while (j < line_.size() && line_[j] != ']' && line_[j] != ' ' && line_[j] != '\t' &&
               line_[j] != '\0')
            ++j;
        if (j == i + 2 || j + 1 >= line_.size() || line_[j] != ']' || line_[j + 1] != ':')
            return false;
        std::string_view label = line_.substr(i + 2, j - i - 2);
        size_t k = j + 2;
        while (k < line_.size() && is_space_or_tab(line_[k]))
            ++k;
        advance_next_nonspace();
        advance_offset(k - offset_, false);
        TNode* def = add_child(Kind::footnote_definition).node;
        def->aux = Str::of(pool_.copy(label));
        defs_.footnotes.try_emplace(scan::normalize_label(label), def);
        return true;
    }

    // A bullet, or up to nine digits followed by '.' or ')'; the digit loop stops at ten so longer
    // numbers are refused. When it interrupts a paragraph, an ordered item must start at 1 and the
    // item must not be empty. The marker must be followed by a blank or the line's end.
    bool start_list_item(TNode* container) {
        if (indent_ >= 4) return false;
        const bool interrupts = container->kind == Kind::paragraph;
        size_t i = next_nonspace_;
        char c = peek(i);
        bool ordered = false;
        uint64_t start = 0;
        char list_char;
        if (c == '-' || c == '+' || c == '*') {
            list_char = c;
            ++i;
        } else {
            size_t d = i;
            while (d < line_.size() && scan::is_digit(line_[d]) && d - i < 10) {
                start = start * 10 + uint64_t(line_[d] - '0');
                ++d;
            }
            if (d == i || d - i > 9 || (peek(d) != '.' && peek(d) != ')')) return false;
            if (interrupts && start != 1) return false;
            ordered = true;
            list_char = line_[d];
            i = d + 1;
        }
        if (i < line_.size() && !is_space_or_tab(line_[i])) return false;
        if (interrupts) {
            size_t k = i;
            while (k < line_.size() && is_space_or_tab(line_[k]))
                ++k;
            if (k == line_.size()) return false;
        }
        const int marker_offset = indent_;
        const size_t marker_len = i - next_nonspace_;
        advance_next_nonspace();
        advance_offset(marker_len, true);
        const size_t start_col = column_, start_off = offset_;
        const bool start_partial = partially_consumed_tab_;
        // Blanks after the marker are taken up to five columns. With five or more, none, or an
        // empty item, the content starts one column after the marker instead. For example, "-   x"
        // gives padding 4, while "-      x" gives padding 2, leaving indented code inside the
        // item.
        do {
            advance_offset(1, true);
        } while (column_ - start_col < 5 && offset_ < line_.size() &&
                 is_space_or_tab(line_[offset_]));
        const bool blank_item = offset_ >= line_.size() && !partially_consumed_tab_;
        const size_t spaces = column_ - start_col;
        int padding;
        if (spaces >= 5 || spaces < 1 || blank_item) {
            padding = int(marker_len + 1);
            column_ = start_col;
            offset_ = start_off;
            partially_consumed_tab_ = start_partial;
            if (is_space_or_tab(peek(offset_))) advance_offset(1, true);
        } else {
            padding = int(marker_len + spaces);
        }
        const OpenBlock& cur = open_[last_matched_];
        // An item joins the matched list only when the list's kind and its bullet or delimiter
        // agree, so "- a" followed by "+ b" starts a second list. start keeps the ordered list's
        // first number.
        const bool same_list = container->kind == Kind::list && bool(container->flag) == ordered &&
                               cur.list_char == list_char;
        if (!same_list) {
            OpenBlock& l = add_child(Kind::list);
            l.list_char = list_char;
            l.node->flag = ordered;
            l.node->u.start = start;
        }
        OpenBlock& item = add_child(Kind::item);
        item.marker_offset = marker_offset;
        item.padding = padding;
        // find_task replaces 2 with 0 or 1 when the item proves to be a task; otherwise it stays
        // 2.
        item.node->flag = 2;
        return true;
    }

    // The header cells must match the delimiter row's column count, and at least one of the two
    // lines must contain a pipe. For example, "a | b" over "--|--" with nothing before it leaves
    // the paragraph empty, so close_tip unlinks it.
    bool start_table() {
        std::string align;
        if (!delimiter_row(line_.substr(next_nonspace_), align)) return false;
        close_unmatched();
        // The header is the paragraph's last line.
        std::string_view body(content_);
        if (!body.empty() && body.back() == '\n') body.remove_suffix(1);
        const size_t cut = body.rfind('\n');
        std::string_view header = cut == std::string_view::npos ? body : body.substr(cut + 1);
        std::vector<std::string> cells = split_row(header);
        if (cells.size() != align.size()) return false;
        if (header.find('|') == std::string_view::npos &&
            line_.substr(next_nonspace_).find('|') == std::string_view::npos)
            return false;
        // A copy is needed because header points into content_, which the next steps resize and
        // clear.
        std::string header_copy(header);
        content_.resize(cut == std::string_view::npos ? 0 : cut + 1);
        TNode* para = tip();
        close_tip(); // what came before the header stays a paragraph
        (void)para;
        // The paragraph's parent is now the tip, and add_child must not close it as unmatched.
        last_matched_ = open_.size() - 1;
        TNode* table = add_child(Kind::table).node;
        table->number = uint32_t(align.size());
        // One alignment byte per column, copied into the pool so the node can point at it.
        auto* a = static_cast<uint8_t*>(pool_.allocate(align.size(), 1));
        std::copy(align.begin(), align.end(), a);
        table->u.align = a;
        add_table_row(table, header_copy, true);
        advance_offset(line_.size() - offset_, false);
        return true;
    }

    // Cells beyond the header's column count are dropped.
    void add_table_row(TNode* table, std::string_view line, bool header) {
        std::vector<std::string> cells = split_row(line);
        TNode* row = new_node(pool_, Kind::table_row);
        row->flag = header;
        table->append(row);
        const size_t columns = table->number;
        size_t have = std::min(cells.size(), columns);
        for (size_t i = 0; i < have; ++i) {
            TNode* cell = new_node(pool_, Kind::table_cell);
            cell->lit = Str::of(pool_.copy(cells[i]));
            row->append(cell);
        }
        // Short rows are padded with empty cells only while the document's budget lasts;
        // past it a row keeps its own cells and the presentation draws the rest empty.
        if (have < columns && columns - have <= pad_budget_) {
            // For example, a row with one cell in a three-column table uses 2 of the budget.
            pad_budget_ -= columns - have;
            for (size_t i = have; i < columns; ++i)
                row->append(new_node(pool_, Kind::table_cell));
        }
    }

    // ---- closing blocks ----
    void close_tip() {
        // Copied because pop_back destroys the entry. The block leaves hard_ if it is listed
        // there.
        OpenBlock b = open_.back();
        if (!hard_.empty() && hard_.back() == open_.size() - 1) hard_.pop_back();
        open_.pop_back();
        TNode* n = b.node;
        // Set when the block began on an earlier line and the latest line was a blank line that
        // counts.
        if (b.created_line < line_number_ && last_flag_) n->bits |= kLastLineBlank;
        switch (n->kind) {
        case Kind::paragraph:
            // Link definitions leave the paragraph first. A paragraph made only of definitions is
            // unlinked from the tree.
            extract_definitions();
            if (trim(content_).empty())
                n->unlink();
            else
                n->lit = Str::of(pool_.copy(content_));
            break;
        case Kind::code_block:
            if (!n->flag) {
                // Trailing blank lines are not part of an indented block.
                size_t end = content_.size();
                for (;;) {
                    // For example, "a\n\n  \n" loses its blank line and its blank-only line and
                    // keeps "a\n".
                    size_t line_start = content_.rfind('\n', end >= 2 ? end - 2 : 0);
                    line_start = line_start == std::string::npos || end < 2 ? 0 : line_start + 1;
                    std::string_view l(content_.data() + line_start, end - line_start);
                    if (end == 0 || !trim(l).empty()) break;
                    end = line_start;
                }
                content_.resize(end);
            }
            n->lit = Str::of(pool_.copy(content_));
            break;
        case Kind::html_block:
            n->lit = Str::of(pool_.copy(content_));
            break;
        case Kind::list: {
            // The list is loose when an item ending blank has a following item, or when a direct
            // child of an item ends blank and anything follows it. small is 1 for tight.
            bool tight = true;
            for (TNode* item = n->first; item && tight; item = item->next) {
                if ((item->bits & kEndsBlank) && item->next) tight = false;
                for (TNode* sub = item->first; sub && tight; sub = sub->next)
                    if ((sub->bits & kEndsBlank) && (item->next || sub->next)) tight = false;
            }
            n->small = tight;
            break;
        }
        case Kind::block_quote:
            // Children close before their container, so the first paragraph's lit is already set
            // when alerts and tasks are looked for.
            if (ext_) find_alert(n);
            break;
        case Kind::item:
            if (ext_) find_task(n);
            break;
        default:
            break;
        }
        // A list or item whose last child ends blank ends blank too, so an enclosing list sees
        // blanks at the end of nested ones.
        if (n->bits & kLastLineBlank)
            n->bits |= kEndsBlank;
        else if ((n->kind == Kind::list || n->kind == Kind::item) && n->last &&
                 (n->last->bits & kEndsBlank))
            n->bits |= kEndsBlank;
        content_.clear();
    }

    // Link reference definitions at the start of the open paragraph's content come out of it.
    void extract_definitions() {
        // Definitions are taken from the start for as long as one begins with '['. The first text
        // that is not a definition stops the scan, and the consumed prefix is erased.
        std::string_view s(content_);
        size_t pos = 0;
        while (pos < s.size() && s[pos] == '[') {
            size_t end = definition(s, pos);
            if (!end) break;
            pos = end;
        }
        if (pos) content_.erase(0, pos);
    }

    // A label, ':', a destination, then an optional title, each part allowed past one line break.
    // An empty destination counts only when written "<>". Anything other than blanks after the
    // title drops the title and retries with the line after the destination; for example, "[a]:
    // /u" on one line and "\"t\" x" on the next defines /u and leaves the second line as text.
    size_t definition(std::string_view s, size_t pos) {
        size_t i = pos;
        std::string_view label;
        if (!scan::link_label(s, i, label) || i >= s.size() || s[i] != ':') return 0;
        ++i;
        i = skip_spnl(s, i);
        std::string_view dest;
        if (!scan::link_destination(s, i, dest)) return 0;
        if (dest.empty() && s[i - 1] != '>') return 0;
        const size_t before_title = i;
        size_t t = skip_spnl(s, i);
        std::string_view title;
        bool has_title = t != before_title && scan::link_title(s, t, title);
        size_t end = has_title ? t : before_title;
        size_t eol = end;
        while (eol < s.size() && is_space_or_tab(s[eol]))
            ++eol;
        if (eol < s.size() && s[eol] != '\n') {
            if (!has_title) return 0;
            has_title = false;
            eol = before_title;
            while (eol < s.size() && is_space_or_tab(s[eol]))
                ++eol;
            if (eol < s.size() && s[eol] != '\n') return 0;
        }
        std::string key = scan::normalize_label(label);
        // A label that normalises to nothing is refused. Later definitions of a label already in
        // defs_ are consumed but ignored.
        if (key.empty()) return 0;
        if (!defs_.links.count(key)) {
            std::string d, tt;
            scan::unescape(dest, d);
            if (has_title) scan::unescape(title, tt);
            defs_.links.emplace(std::move(key),
                                LinkRef{Str::of(pool_.copy(d)), Str::of(pool_.copy(tt))});
        }
        // The offset just past the definition's newline, or the end of the text.
        return eol < s.size() ? eol + 1 : eol;
    }

    // Blanks, at most one line break, then blanks again.
    static size_t skip_spnl(std::string_view s, size_t i) {
        while (i < s.size() && is_space_or_tab(s[i]))
            ++i;
        if (i < s.size() && s[i] == '\n') ++i;
        while (i < s.size() && is_space_or_tab(s[i]))
            ++i;
        return i;
    }

    // A quote whose first line is "[!NOTE]" (or another alert marker) becomes an alert: the
    // marker line leaves its first paragraph, and what followed the marker is the title.
    void find_alert(TNode* quote) {
        // Works on the paragraph's stored text, in which every line ends with '\n'. For example,
        // "[!tip] Read me\nBody" makes the quote an alert of type tip with title "Read me" and
        // leaves "Body" in the paragraph. Title and rest are views into the paragraph's own text,
        // not pool copies.
        TNode* para = quote->first;
        if (!para || para->kind != Kind::paragraph) return;
        std::string_view lit = para->lit.view();
        // Tools that write Markdown often escape the bracket: "\[!NOTE]" is a marker too.
        const size_t escape = lit.starts_with("\\[") ? 1 : 0;
        std::string_view text = lit.substr(escape);
        static constexpr std::pair<std::string_view, AlertType> kMarkers[] = {
            {"[!NOTE]", AlertType::note},           {"[!TIP]", AlertType::tip},
            {"[!IMPORTANT]", AlertType::important}, {"[!WARNING]", AlertType::warning},
            {"[!CAUTION]", AlertType::caution},
        };
        for (auto [marker, type] : kMarkers) {
            if (text.size() < marker.size()) continue;
            bool same = true;
            for (size_t i = 0; i < marker.size() && same; ++i) {
                char c = text[i];
                if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
                same = c == marker[i];
            }
            if (!same) continue;
            // The marker must be followed by a blank, a newline or the end, so "[!NOTE]x" is
            // ordinary text.
            if (text.size() > marker.size() && !is_space_or_tab(text[marker.size()]) &&
                text[marker.size()] != '\n')
                continue;
            size_t eol = text.find('\n', marker.size());
            if (eol == std::string_view::npos) eol = text.size();
            quote->kind = Kind::alert;
            quote->small = uint8_t(type);
            quote->aux = Str::of(trim(text.substr(marker.size(), eol - marker.size())));
            std::string_view rest = eol < text.size() ? text.substr(eol + 1) : std::string_view();
            if (trim(rest).empty())
                para->unlink();
            else
                para->lit = Str::of(rest);
            return;
        }
    }

    // "[ ]", "[x]" or "[X]" and a blank at the start of an item's first paragraph make it a
    // task item; the marker leaves the paragraph.
    static void find_task(TNode* item) {
        // The fourth character must be a space or tab, so "[x]" directly followed by the line's
        // '\n' is not a task. For example, "[x] done" sets flag 1 and leaves "done".
        TNode* para = item->first;
        if (!para || para->kind != Kind::paragraph) return;
        std::string_view lit = para->lit.view();
        if (lit.size() < 4 || lit[0] != '[' || lit[2] != ']' || !is_space_or_tab(lit[3])) return;
        const char mark = lit[1];
        if (mark != ' ' && mark != 'x' && mark != 'X') return;
        item->flag = mark == ' ' ? 0 : 1;
        std::string_view rest = lit.substr(4);
        if (trim(rest).empty())
            para->unlink();
        else
            para->lit = Str::of(rest);
    }

    // All nodes, literals and alignment bytes come from this pool.
    Pool& pool_;
    Definitions& defs_;
    size_t pad_budget_;
    bool ext_;
    std::vector<OpenBlock> open_;
    // The indices in open_ of the blocks a blank line may close or must reach: every open
    // block but lists, footnote definitions and items that have content.
    std::vector<size_t> hard_;
    // Raw text of the open leaf, cleared by close_tip and add_child.
    std::string content_;
    // The current line, valid only while process_line runs.
    std::string_view line_;
    // offset_ counts bytes into line_, and column_ counts tab-expanded columns.
    size_t offset_ = 0, column_ = 0, next_nonspace_ = 0, next_nonspace_column_ = 0;
    int indent_ = 0;
    bool blank_ = false, partially_consumed_tab_ = false;
    uint32_t line_number_ = 0;
    // The last failed thematic-break scan: its line, character, start and the first byte
    // that was neither (npos: too few of the character).
    uint32_t tb_line_ = 0;
    char tb_char_ = 0;
    size_t tb_from_ = 0;
    size_t tb_bad_ = 0;
    // Index in open_ of the deepest block the current line continued.
    size_t last_matched_ = 0;
    bool all_closed_ = true;
    // Whether the latest line was a blank that counts as a closing block's last line.
    bool last_flag_ = false;
};

} // namespace

// Each call uses its own BlockParser. The returned document node and everything under it are
// allocated from pool.
TNode* parse_blocks(std::string_view text, Pool& pool, Definitions& defs,
                    const ParseOptions& options) {
    BlockParser parser(pool, defs, text.size(), options.extensions);
    return parser.run(text);
}

} // namespace sorbak::md
