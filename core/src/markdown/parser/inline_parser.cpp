// The inline phase: the raw content of paragraphs, headings and table cells becomes inline
// nodes. Emphasis, strikethrough and links follow the CommonMark reference algorithm with a
// delimiter stack and a bracket stack, both with bounded look-back: openers-bottom per kind
// of delimiter, and a mark below which link openers are inactive instead of a walk that
// deactivates them one by one. Every search that could fail (code span closers, the ends
// of raw HTML) remembers what it saw, so no byte is rescanned per attempt.
#include "markdown/parser/parse.h"
#include "markdown/parser/refs.h"
#include "markdown/parser/scan.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace sorbak::md {

namespace {

using scan::is_space_or_tab;

// One entry of the delimiter stack for a run of "*", "_" or "~". Entries are never erased from the
// vector; they are linked by the prev and next indices (-1 for none), and removal only unlinks
// them. node is the text node that holds the run, and its text shrinks as characters are used.
// orig keeps the length as written for the rule of three and for the openers-bottom slot.
struct Delim {
    TNode* node;
    char c;
    int count; // characters left
    int orig;  // characters in the run as written
    bool can_open;
    bool can_close;
    int prev;
    int next;
};

// One entry of the bracket stack. prev_delim is the top of the delimiter stack when the opener was
// pushed, so a link can resolve only the delimiters inside its own text. seq is a number that
// rises with each opener and is compared with inactive_below_.
struct Bracket {
    TNode* node; // the "[" or "![" text node
    size_t pos;  // index after the "["
    bool image;
    int prev_delim;
    size_t seq;
};

// Characters at which a plain text run stops.
constexpr std::array<bool, 256> kSpecial = [] {
    // The table is indexed by byte value. Every character that step() handles specially is marked
    // here, so a plain run never swallows one.
    std::array<bool, 256> t{};
    for (unsigned char c : std::string_view("\n\\`*_~[]!<&"))
        t[c] = true;
    return t;
}();

// One parser can be reused for many texts: parse() resets all per-text state. Plain text is
// gathered in pend_ and becomes a node only when another node is appended or the text ends, so the
// order of nodes follows the source.
class InlineParser {
public:
    // footnote_counter is held by reference, so footnote numbers keep counting across every text
    // this parser handles and across the nested parsers made for wiki link labels.
    InlineParser(Pool& pool, Definitions& defs, uint32_t& footnote_counter, bool extensions)
        : pool_(pool), defs_(defs), footnote_counter_(footnote_counter), ext_(extensions) {}

    // Parses s into children of parent.
    void parse(std::string_view s, TNode* parent) {
        // Leading and trailing spaces, tabs and newlines are dropped first, so the text never
        // starts or ends with a break node.
        while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n'))
            s.remove_prefix(1);
        while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n'))
            s.remove_suffix(1);
        s_ = s;
        pos_ = 0;
        parent_ = parent;
        delims_.clear();
        last_delim_ = -1;
        brackets_.clear();
        inactive_below_ = 0;
        seq_ = 0;
        ticks_built_ = false;
        ticks_.clear();
        // The raw HTML search state is rebuilt for each text because it remembers positions in s_.
        html_.emplace(s_);
        pend_.clear();
        // Each step consumes at least one character, so the loop ends.
        while (pos_ < s_.size())
            step();
        flush();
        // -1 as the bottom means every delimiter still on the stack takes part. Emphasis inside
        // links was already resolved when each link closed.
        process_emphasis(-1);
        finish(parent);
    }

private:
    // ---- text ----
    void flush() {
        // Called before any other node is appended, so pending text stays in front of that node.
        if (pend_.empty()) return;
        TNode* t = new_node(pool_, Kind::text);
        t->lit = Str::of(pool_.copy(pend_));
        parent_->append(t);
        pend_.clear();
    }
    TNode* append(TNode* n) {
        flush();
        parent_->append(n);
        return n;
    }
    TNode* text_node(std::string_view lit) {
        TNode* t = new_node(pool_, Kind::text);
        t->lit = Str::of(lit);
        return append(t);
    }

    // Dispatches on the character at pos_. Cases that return have built a node or consumed their
    // input. Cases that break, such as a "!" not followed by "[" or a "<" that starts nothing,
    // fall through to the plain-text scan.
    void step() {
        const char c = s_[pos_];
        switch (c) {
        case '\n':
            newline();
            return;
        case '\\':
            backslash();
            return;
        case '`':
            code_span();
            return;
        case '*':
        case '_':
        case '~':
            if (c == '~' && !ext_) break;
            delimiter_run(c);
            return;
        case '[':
            // With extensions on, "[[" is tried as a wiki link first; when that fails, the "["
            // becomes an ordinary link opener.
            if (!ext_ || !wiki_link()) open_bracket(false);
            return;
        case '!':
            // "![[page]]" is a wiki link after a "!".
            if (ext_ && pos_ + 2 < s_.size() && s_[pos_ + 1] == '[' && s_[pos_ + 2] == '[') {
                // The "!" is put in the pending text before the wiki link is tried. A successful
                // wiki_link flushes it as text ahead of the wiki node. On failure both the
                // character and the position are taken back, so the "![" test below sees the
                // original input.
                pend_ += '!';
                ++pos_;
                if (wiki_link()) return;
                pend_.pop_back();
                --pos_;
            }
            if (pos_ + 1 < s_.size() && s_[pos_ + 1] == '[') {
                open_bracket(true);
                return;
            }
            break;
        case ']':
            close_bracket();
            return;
        case '<':
            if (angle()) return;
            break;
        case '&': {
            // A nonzero length means an entity or numeric reference was recognised and pend_ was
            // handed to scan::entity for its output. Zero lets the "&" fall through as plain text.
            size_t len = scan::entity(s_, pos_, pend_);
            if (len) {
                pos_ += len;
                return;
            }
            break;
        }
        default:
            break;
        }
        // Plain text up to the next character that may start something.
        size_t j = pos_ + 1;
        // The scan starts at pos_ + 1, so the current character is always consumed even when it is
        // special. Without this, an unmatched "!" or "<" would loop forever.
        while (j < s_.size() && !kSpecial[uint8_t(s_[j])])
            ++j;
        pend_.append(s_.substr(pos_, j - pos_));
        pos_ = j;
    }

    void newline() {
        // Only spaces still pending count. Two or more make a hard line break, as in "a  \nb";
        // fewer make a soft break. Either way the spaces are dropped from the text.
        size_t spaces = 0;
        while (spaces < pend_.size() && pend_[pend_.size() - 1 - spaces] == ' ')
            ++spaces;
        pend_.resize(pend_.size() - spaces);
        append(new_node(pool_, spaces >= 2 ? Kind::line_break : Kind::soft_break));
        ++pos_;
        // Leading spaces and tabs of the next line are not part of the content.
        while (pos_ < s_.size() && is_space_or_tab(s_[pos_]))
            ++pos_;
    }

    void backslash() {
        // n is 0 when the backslash is the last character, and it then stays a literal backslash.
        const char n = pos_ + 1 < s_.size() ? s_[pos_ + 1] : 0;
        if (n == '\n') {
            append(new_node(pool_, Kind::line_break));
            pos_ += 2;
            while (pos_ < s_.size() && is_space_or_tab(s_[pos_]))
                ++pos_;
        } else if (n && scan::is_ascii_punct(n)) {
            pend_ += n;
            pos_ += 2;
        } else {
            pend_ += '\\';
            ++pos_;
        }
    }

    // ---- code spans ----
    void build_ticks() {
        // This runs once per text, at the first backtick. For each run length, it lists the start
        // of every maximal backtick run in ascending order.
        ticks_built_ = true;
        for (size_t i = 0; i < s_.size();) {
            if (s_[i] != '`') {
                size_t next = s_.find('`', i);
                if (next == std::string_view::npos) break;
                i = next;
                continue;
            }
            size_t j = i;
            while (j < s_.size() && s_[j] == '`')
                ++j;
            ticks_[j - i].runs.push_back(i);
            i = j;
        }
    }

    // The closer is the next run of exactly the same length after the opener. Each length keeps a
    // cursor that only moves forward, because pos_ only grows, so every list is walked once per
    // text. For example, in "``a`b``" the two-tick runs start at 0 and 5; from pos 0 the cursor
    // skips 0 and finds 5, giving the body "a`b".
    void code_span() {
        size_t j = pos_;
        while (j < s_.size() && s_[j] == '`')
            ++j;
        const size_t len = j - pos_;
        if (!ticks_built_) build_ticks();
        size_t close = std::string_view::npos;
        auto it = ticks_.find(len);
        if (it != ticks_.end()) {
            Runs& r = it->second;
            while (r.cursor < r.runs.size() && r.runs[r.cursor] < j)
                ++r.cursor;
            if (r.cursor < r.runs.size()) close = r.runs[r.cursor];
        }
        // With no closer, the backticks are literal text and scanning resumes after the whole run.
        // This keeps a run like "```" from being retried one tick at a time.
        if (close == std::string_view::npos) {
            pend_.append(s_.substr(pos_, len));
            pos_ = j;
            return;
        }
        std::string body(s_.substr(j, close - j));
        for (char& ch : body)
            if (ch == '\n') ch = ' ';
        // One space is stripped from each side only when both ends are spaces and the body is not
        // all spaces. So "`` ` ``" gives "`", while "`  `" keeps its two spaces.
        if (body.size() >= 2 && body.front() == ' ' && body.back() == ' ' &&
            body.find_first_not_of(' ') != std::string::npos)
            body = body.substr(1, body.size() - 2);
        TNode* code = new_node(pool_, Kind::code);
        code->lit = Str::of(pool_.copy(body));
        append(code);
        pos_ = close + len;
    }

    // ---- emphasis and strikethrough ----
    void delimiter_run(char c) {
        // The flanking rules use the characters just before and after the run. The text's edges
        // count as a newline, which is white space.
        size_t j = pos_;
        while (j < s_.size() && s_[j] == c)
            ++j;
        const size_t count = j - pos_;
        const char32_t before = pos_ == 0 ? U'\n' : scan::decode_before(s_, pos_);
        size_t l;
        const char32_t after = j >= s_.size() ? U'\n' : scan::decode(s_, j, l);
        const bool ws_before = scan::is_unicode_space(before);
        const bool ws_after = scan::is_unicode_space(after);
        const bool p_before = scan::is_unicode_punct(before);
        const bool p_after = scan::is_unicode_punct(after);
        // Left-flanking means the next character is not white space and, if it is punctuation, the
        // run follows white space or punctuation. Right-flanking mirrors this. For "a*b" both
        // hold, so "*" can open and close.
        const bool left = !ws_after && (!p_after || ws_before || p_before);
        const bool right = !ws_before && (!p_before || ws_after || p_after);
        bool can_open, can_close;
        if (c == '_') {
            // "_" inside a word can neither open nor close. In "a_b" both flanks hold and neither
            // neighbour is punctuation, so both flags are false.
            can_open = left && (!right || p_before);
            can_close = right && (!left || p_after);
        } else {
            can_open = left;
            can_close = right;
        }
        // The run always becomes a text node. Runs that cannot act as delimiters simply stay as
        // that text.
        TNode* t = text_node(s_.substr(pos_, count));
        pos_ = j;
        if (c == '~' && count > 2) return; // three or more tildes are plain text
        if (!can_open && !can_close) return;
        // The new entry goes on top of the stack, linked below to the previous top.
        delims_.push_back(
            Delim{t, c, int(count), int(count), can_open, can_close, last_delim_, -1});
        const int idx = int(delims_.size() - 1);
        if (last_delim_ >= 0) delims_[size_t(last_delim_)].next = idx;
        last_delim_ = idx;
    }

    void remove_delim(int i) {
        // Unlinks entry i from the doubly linked list. If i was the top, the top moves down to its
        // predecessor.
        Delim& d = delims_[size_t(i)];
        if (d.prev >= 0) delims_[size_t(d.prev)].next = d.next;
        if (d.next >= 0)
            delims_[size_t(d.next)].prev = d.prev;
        else
            last_delim_ = d.prev;
    }

    static int bottom_slot(const Delim& d) {
        // There are three kinds times two opener states times three residues of the original
        // length, giving 18 slots to match openers_bottom. For example, "_" that can open with
        // orig 4 gives 1*6 + 3 + 1 = 10.
        const int kind = d.c == '*' ? 0 : d.c == '_' ? 1 : 2;
        return kind * 6 + (d.can_open ? 3 : 0) + d.orig % 3;
    }

    void process_emphasis(int bottom) {
        // Each slot remembers the lowest delimiter worth searching for closers of that kind.
        // Failed searches therefore never rescan the same openers.
        std::array<int, 18> openers_bottom;
        openers_bottom.fill(bottom);
        // The walk goes down to the lowest delimiter above bottom, where the closer scan begins.
        // It ends at -1 when none lies above bottom.
        int closer = last_delim_;
        while (closer >= 0 && delims_[size_t(closer)].prev != bottom)
            closer = delims_[size_t(closer)].prev;
        if (closer == bottom) closer = -1;
        while (closer >= 0) {
            Delim& cl = delims_[size_t(closer)];
            if (!cl.can_close) {
                closer = cl.next;
                continue;
            }
            const int slot = bottom_slot(cl);
            int opener = cl.prev;
            bool found = false;
            // The opener search stops at the caller's bottom or at this slot's recorded bottom,
            // whichever it meets first.
            while (opener >= 0 && opener != bottom && opener != openers_bottom[size_t(slot)]) {
                const Delim& op = delims_[size_t(opener)];
                if (op.c == cl.c && op.can_open) {
                    if (cl.c == '~') {
                        // Strikethrough pairs only runs of equal length, so "~a~~" never matches.
                        found = op.count == cl.count;
                    } else {
                        // This is the rule of three. When either side can both open and close,
                        // lengths whose sum is a multiple of 3 do not pair unless both are
                        // multiples of 3. So orig 1 with orig 2 is refused, while 3 with 3 is
                        // allowed.
                        const bool odd = (op.can_close || cl.can_open) &&
                                         (op.orig + cl.orig) % 3 == 0 &&
                                         !(op.orig % 3 == 0 && cl.orig % 3 == 0);
                        found = !odd;
                    }
                    if (found) break;
                }
                opener = op.prev;
            }
            if (!found) {
                const int next = cl.next;
                // Later closers of this slot need not look below here. A closer that cannot open
                // is useless from now on and is dropped; one that can open stays as a possible
                // opener.
                openers_bottom[size_t(slot)] = cl.prev;
                if (!cl.can_open) remove_delim(closer);
                closer = next;
                continue;
            }
            Delim& op = delims_[size_t(opener)];
            // Two characters are used when both sides have at least two, giving strong emphasis;
            // otherwise one is used. For example, "***" against "**" uses 2: a strong node is made
            // and the opener keeps one "*" that may still pair further out.
            const int use = cl.c == '~' ? cl.count : (cl.count >= 2 && op.count >= 2 ? 2 : 1);
            op.count -= use;
            cl.count -= use;
            // The opener gives up characters from its end and the closer from its start, so what
            // is left of each stays outside the new node.
            op.node->lit.n -= uint32_t(use);
            cl.node->lit.p += use;
            cl.node->lit.n -= uint32_t(use);
            TNode* wrap = new_node(pool_, cl.c == '~' ? Kind::strikethrough
                                          : use == 2  ? Kind::strong
                                                      : Kind::emphasis);
            // Every node between the two delimiter text nodes moves into the wrapper, in order.
            for (TNode* n = op.node->next; n && n != cl.node;) {
                TNode* after = n->next;
                n->unlink();
                wrap->append(n);
                n = after;
            }
            op.node->insert_after(wrap);
            // Delimiters between the two are spent.
            for (int d = op.next; d >= 0 && d != closer;) {
                const int nd = delims_[size_t(d)].next;
                remove_delim(d);
                d = nd;
            }
            // An opener or closer with no characters left is unlinked from the tree and the stack.
            // A closer with characters left is examined again in the next pass.
            if (op.count == 0) {
                op.node->unlink();
                remove_delim(opener);
            }
            if (cl.count == 0) {
                const int next = cl.next;
                cl.node->unlink();
                remove_delim(closer);
                closer = next;
            }
        }
        // Everything above the bottom is done with.
        while (last_delim_ >= 0 && last_delim_ != bottom)
            remove_delim(last_delim_);
    }

    // ---- links, images, footnote references ----
    void open_bracket(bool image) {
        // "![" is two characters and "[" is one; the opener text node holds exactly these.
        const size_t len = image ? 2 : 1;
        TNode* t = text_node(s_.substr(pos_, len));
        pos_ += len;
        brackets_.push_back(Bracket{t, pos_, image, last_delim_, ++seq_});
    }

    void close_bracket() {
        // close_at is where this "]" stands, so the label and footnote checks can cut the bracket
        // text out of s_.
        const size_t close_at = pos_;
        ++pos_;
        if (brackets_.empty()) {
            pend_ += ']';
            return;
        }
        Bracket op = brackets_.back();
        // Link openers older than the last completed link are inactive. The "]" is plain text and
        // the opener is dropped. Image openers are never deactivated.
        if (!op.image && op.seq < inactive_below_) {
            brackets_.pop_back();
            pend_ += ']';
            return;
        }
        std::string_view dest, title;
        std::string dest_buf, title_buf;
        bool matched = false;
        size_t after = pos_;
        // An inline link: (destination "title")
        if (after < s_.size() && s_[after] == '(') {
            size_t i = skip_ws(after + 1);
            bool ok = true;
            // "[a]()" is allowed: with ")" right after the spaces, the destination and title stay
            // empty.
            if (i < s_.size() && s_[i] != ')') {
                ok = scan::link_destination(s_, i, dest);
                if (ok) {
                    const size_t before_title = i;
                    i = skip_ws(i);
                    // A title must be separated from the destination by white space. Otherwise
                    // link_title is not tried, and an extra quote leaves i short of ")" so there
                    // is no inline link.
                    if (i != before_title && i < s_.size() &&
                        (s_[i] == '"' || s_[i] == '\'' || s_[i] == '('))
                        ok = scan::link_title(s_, i, title);
                    i = skip_ws(i);
                }
            }
            if (ok && i < s_.size() && s_[i] == ')') {
                matched = true;
                after = i + 1;
                scan::unescape(dest, dest_buf);
                scan::unescape(title, title_buf);
            }
        }
        // A reference link: [text][label], [text][] or [text].
        if (!matched) {
            std::string_view label;
            size_t i = after;
            bool full = false;
            // A full label like "[text][ref]" that has no definition does not fall back to the
            // bracket's own text. An empty "[]" makes it a collapsed link, which uses the text as
            // the label. Any other "[" is left for later parsing and the link is treated as a
            // shortcut.
            if (i < s_.size() && s_[i] == '[') {
                size_t k = i;
                if (scan::link_label(s_, k, label)) {
                    full = true;
                    i = k;
                } else if (i + 1 < s_.size() && s_[i + 1] == ']') {
                    i += 2; // collapsed: the text is the label
                } else {
                    i = after;
                }
            }
            if (!full) label = own_label(op, close_at);
            if (!label.empty()) {
                auto it = defs_.links.find(scan::normalize_label(label));
                if (it != defs_.links.end()) {
                    matched = true;
                    after = i;
                    dest_buf.assign(it->second.dest.view());
                    title_buf.assign(it->second.title.view());
                }
            }
        }
        // When neither link form matched, "[^label]" may still name a footnote. Otherwise the
        // opener is dropped and the "]" stays text.
        if (!matched) {
            // A footnote reference: [^label] naming a definition.
            std::string_view inner = s_.substr(op.pos, close_at - op.pos);
            // The footnote label needs at least one character after "^" and no white space or
            // brackets.
            if (ext_ && inner.size() >= 2 && inner[0] == '^' &&
                inner.find_first_of(" \t\n[]") == std::string_view::npos) {
                auto it = defs_.footnotes.find(scan::normalize_label(inner.substr(1)));
                if (it != defs_.footnotes.end()) {
                    footnote_reference(op, it->second);
                    return;
                }
            }
            brackets_.pop_back();
            pend_ += ']';
            return;
        }
        // Pending text is flushed first so that it ends up inside the link with the other nodes
        // after the opener.
        flush();
        TNode* link = new_node(pool_, op.image ? Kind::image : Kind::link);
        link->aux = Str::of(pool_.copy(dest_buf));
        link->title = Str::of(pool_.copy(title_buf));
        // Everything after the opener node belongs to the link text, because the opener is the
        // latest unclosed bracket and nodes are only ever appended.
        for (TNode* n = op.node->next; n;) {
            TNode* nx = n->next;
            n->unlink();
            link->append(n);
            n = nx;
        }
        parent_->append(link);
        // Only delimiters pushed after this bracket opened are paired. Emphasis cannot cross a
        // link boundary.
        process_emphasis(op.prev_delim);
        op.node->unlink();
        brackets_.pop_back();
        // Each "[" pushed before this one has a smaller seq, so it turns inactive, while those
        // pushed later are already gone.
        if (!op.image) inactive_below_ = op.seq; // no links inside links
        pos_ = after;
    }

    // The text between an opener and its "]" when it is a valid label.
    std::string_view own_label(const Bracket& op, size_t close_at) const {
        // op.pos - 1 is the "[" of the opener, for images as well. The label must end exactly at
        // this "]"; otherwise a label found elsewhere would be mistaken for this bracket's text.
        size_t i = op.pos - 1;
        std::string_view label;
        if (!scan::link_label(s_, i, label) || i != close_at + 1) return {};
        return label;
    }

    void footnote_reference(const Bracket& op, TNode* def) {
        // The pending text is flushed so that the loop below removes it with the other label
        // nodes.
        flush();
        // Whatever stood between the brackets is the label, not text.
        for (TNode* n = op.node->next; n;) {
            TNode* nx = n->next;
            n->unlink();
            n = nx;
        }
        // Delimiters inside the label are gone with it.
        while (last_delim_ >= 0 && last_delim_ != op.prev_delim)
            remove_delim(last_delim_);
        if (op.image)
            op.node->lit.n = 1; // the "!" stays text
        else
            op.node->unlink();
        brackets_.pop_back();
        // A definition is numbered by its first reference, so numbers follow the order in which
        // references are met. Later references reuse the same number.
        if (def->number == 0) def->number = ++footnote_counter_;
        TNode* ref = new_node(pool_, Kind::footnote_reference);
        ref->number = def->number;
        ref->aux = def->aux;
        append(ref);
    }

    size_t skip_ws(size_t i) const {
        while (i < s_.size() && (s_[i] == ' ' || s_[i] == '\t' || s_[i] == '\n'))
            ++i;
        return i;
    }

    // ---- wiki links ----
    bool wiki_link() {
        // Only "[[" can start a wiki link. The inner text runs to the first "]" and may not hold
        // "[" or a newline; it must be closed by "]]".
        if (pos_ + 1 >= s_.size() || s_[pos_ + 1] != '[') return false;
        size_t j = pos_ + 2;
        while (j < s_.size() && s_[j] != '[' && s_[j] != ']' && s_[j] != '\n')
            ++j;
        if (j + 1 >= s_.size() || s_[j] != ']' || s_[j + 1] != ']') return false;
        std::string_view inner = s_.substr(pos_ + 2, j - pos_ - 2);
        const size_t bar = inner.find('|');
        // Text before a "|" is the target; with no "|", the whole inner text is. A target that is
        // blank after trimming is refused.
        std::string_view target = trim(inner.substr(0, bar));
        if (target.empty()) return false;
        // "[[label]]" around a defined link reference is that link in brackets.
        if (defs_.links.count(scan::normalize_label(inner))) return false;
        // For example, "[[Home|start here]]" gets the target "Home" and the label "start here".
        // "[[Home]]" and "[[Home|]]" use "Home" as the label.
        std::string_view label =
            bar == std::string_view::npos ? std::string_view() : trim(inner.substr(bar + 1));
        if (label.empty()) label = target;
        std::string target_text;
        scan::unescape(target, target_text);
        TNode* wiki = new_node(pool_, Kind::wiki_link);
        wiki->aux = Str::of(pool_.copy(target_text));
        append(wiki);
        // The label is parsed by a separate parser so that it gets its own delimiter and bracket
        // stacks, with the wiki node as parent. It shares the pool, definitions and footnote
        // counter.
        InlineParser inner_parser(pool_, defs_, footnote_counter_, ext_);
        inner_parser.parse(label, wiki);
        pos_ = j + 2;
        return true;
    }

    static std::string_view trim(std::string_view s) {
        while (!s.empty() && is_space_or_tab(s.front()))
            s.remove_prefix(1);
        while (!s.empty() && is_space_or_tab(s.back()))
            s.remove_suffix(1);
        return s;
    }

    // ---- autolinks and raw HTML ----
    bool angle() {
        // <scheme:...> and <user@host>
        size_t j = pos_ + 1;
        size_t k = j;
        while (k < s_.size() &&
               (scan::is_alnum(s_[k]) || s_[k] == '+' || s_[k] == '.' || s_[k] == '-'))
            ++k;
        // A URI autolink needs a scheme of 2 to 32 characters that starts with a letter, followed
        // by ":". After it, every character up to ">" must be printable, not a space and not "<".
        if (k - j >= 2 && k - j <= 32 && scan::is_alpha(s_[j]) && k < s_.size() && s_[k] == ':') {
            size_t e = k + 1;
            while (e < s_.size() && s_[e] != '>' && s_[e] != '<' && uint8_t(s_[e]) > 0x20 &&
                   s_[e] != 0x7F)
                ++e;
            if (e < s_.size() && s_[e] == '>') {
                std::string_view uri = s_.substr(j, e - j);
                autolink_node(uri, uri, false);
                pos_ = e + 1;
                return true;
            }
        }
        // If the URI form does not match, an e-mail autolink is tried, and raw HTML after that. A
        // false return leaves "<" to the plain-text path.
        size_t e = email_at(j);
        if (e && e < s_.size() && s_[e] == '>') {
            std::string_view addr = s_.substr(j, e - j);
            autolink_node(addr, addr, true);
            pos_ = e + 1;
            return true;
        }
        size_t len = scan::inline_html(s_, pos_, *html_);
        if (len) {
            TNode* h = new_node(pool_, Kind::html_inline);
            h->lit = Str::of(s_.substr(pos_, len));
            append(h);
            pos_ += len;
            return true;
        }
        return false;
    }

    // An e-mail address as angle-bracket autolinks take it, starting at j: its end, or 0.
    size_t email_at(size_t j) const {
        size_t k = j;
        while (k < s_.size() &&
               (scan::is_alnum(s_[k]) ||
                std::string_view(".!#$%&'*+/=?^_`{|}~-").find(s_[k]) != std::string_view::npos))
            ++k;
        if (k == j || k >= s_.size() || s_[k] != '@') return 0;
        ++k;
        for (;;) {
            size_t l = k;
            while (l < s_.size() && (scan::is_alnum(s_[l]) || s_[l] == '-') && l - k < 63)
                ++l;
            if (l == k || !scan::is_alnum(s_[k]) || !scan::is_alnum(s_[l - 1])) return 0;
            if (l < s_.size() && s_[l] == '.' && l + 1 < s_.size() && scan::is_alnum(s_[l + 1])) {
                k = l + 1;
                continue;
            }
            return l;
        }
    }

    void autolink_node(std::string_view url, std::string_view text, bool mail) {
        TNode* link = new_node(pool_, Kind::link);
        // An e-mail address gets a "mailto:" prefix in the destination, while the shown text stays
        // as written.
        std::string dest = mail ? "mailto:" : "";
        dest.append(url);
        link->aux = Str::of(pool_.copy(dest));
        TNode* t = new_node(pool_, Kind::text);
        t->lit = Str::of(text);
        link->append(t);
        append(link);
    }

    // The length of an extended autolink whose domain starts at s[from], or 0.
    static size_t web_link_length(std::string_view s, size_t from) {
        // The domain: segments of alphanumerics, "-" and "_" separated by periods; the last
        // two segments may hold no "_".
        size_t i = from;
        // from is the offset where the domain begins within s. s starts at the link, so the
        // returned end is also the link's length.
        size_t segments = 0;
        bool underscore_last = false, underscore_prev = false;
        while (i < s.size()) {
            size_t seg = i;
            bool under = false;
            while (i < s.size() &&
                   (scan::is_alnum(s[i]) || s[i] == '-' || s[i] == '_' || uint8_t(s[i]) >= 0x80)) {
                if (s[i] == '_') under = true;
                ++i;
            }
            if (i == seg) break;
            ++segments;
            underscore_prev = underscore_last;
            underscore_last = under;
            if (i + 1 < s.size() && s[i] == '.' &&
                (scan::is_alnum(s[i + 1]) || s[i + 1] == '-' || s[i + 1] == '_' ||
                 uint8_t(s[i + 1]) >= 0x80))
                ++i;
            else
                break;
        }
        // An underscore in either of the last two domain segments rejects the link.
        if (segments == 0 || underscore_last || underscore_prev) return 0;
        if (from == 4 && segments < 1) return 0;
        // The path: up to white space or "<".
        size_t end = i;
        while (end < s.size() && !scan::is_space_or_tab(s[end]) && s[end] != '\n' && s[end] != '<')
            ++end;
        // Trailing punctuation is not part of the link; nor is an unbalanced ")" or what
        // looks like an entity reference.
        size_t open = 0, close = 0;
        bool counted = false;
        for (;;) {
            if (end <= i) break;
            const char c = s[end - 1];
            if (c == '?' || c == '!' || c == '.' || c == ',' || c == ':' || c == '*' || c == '_' ||
                c == '~' || c == '\'' || c == '"') {
                --end;
                continue;
            }
            if (c == ')') {
                if (!counted) {
                    for (size_t k = from; k < end; ++k) {
                        if (s[k] == '(') ++open;
                        if (s[k] == ')') ++close;
                    }
                    counted = true;
                }
                if (close > open) {
                    --close;
                    --end;
                    continue;
                }
                break;
            }
            if (c == ';') {
                // What looks like an entity reference goes as a whole, else the ";" alone.
                size_t k = end - 1;
                while (k > i && scan::is_alpha(s[k - 1]))
                    --k;
                end = k < end - 1 && k > i && s[k - 1] == '&' ? k - 1 : end - 1;
                continue;
            }
            break;
        }
        return end;
    }

    // ---- finishing touches on the inline tree ----
    // Joins neighbouring text nodes, so that builders see words whole, and finds bare e-mail
    // addresses in text outside links.
    void finish(TNode* root) {
        // The first pass works depth-first with an explicit stack. Joining runs before autolink
        // detection so that an address split across several text nodes is seen whole.
        std::vector<TNode*> stack{root};
        std::string joined;
        while (!stack.empty()) {
            TNode* parent = stack.back();
            stack.pop_back();
            for (TNode* n = parent->first; n; n = n->next) {
                if (n->kind == Kind::text) {
                    if (n->next && n->next->kind == Kind::text) {
                        joined.assign(n->lit.view());
                        while (n->next && n->next->kind == Kind::text) {
                            joined.append(n->next->lit.view());
                            n->next->unlink();
                        }
                        n->lit = Str::of(pool_.copy(joined));
                    }
                    // split_autolinks returns the last node it made, so the loop goes on after the
                    // inserted links instead of scanning them again.
                    if (ext_ && !in_link(parent)) n = split_autolinks(n);
                } else if (n->first) {
                    stack.push_back(n);
                }
            }
        }
        // Empty text left by spent delimiters.
        stack.push_back(root);
        // The second pass removes empty text, such as the empty leading part that split_autolinks
        // leaves when an address starts a text node.
        while (!stack.empty()) {
            TNode* parent = stack.back();
            stack.pop_back();
            for (TNode* n = parent->first; n;) {
                TNode* nx = n->next;
                if (n->kind == Kind::text && n->lit.empty())
                    n->unlink();
                else if (n->first)
                    stack.push_back(n);
                n = nx;
            }
        }
    }

    static bool in_link(TNode* n) {
        // The walk goes up the parent chain, so text nested inside emphasis within a link still
        // counts as inside the link.
        for (; n; n = n->parent)
            if (n->kind == Kind::link || n->kind == Kind::image) return true;
        return false;
    }

    // Whether an address starting www. may begin at s[i] of text node n: at the start of a
    // line, after white space, or after "*", "_", "~" or "(".
    static bool www_boundary(const TNode* n, std::string_view s, size_t i) {
        // At the start of a text node, the previous sibling decides. Nothing before, a break, or
        // an emphasis-like node counts as a boundary.
        if (i > 0) {
            const char p = s[i - 1];
            return p == ' ' || p == '\t' || p == '\n' || p == '*' || p == '_' || p == '~' ||
                   p == '(';
        }
        const TNode* prev = n->prev;
        return !prev || prev->kind == Kind::soft_break || prev->kind == Kind::line_break ||
               prev->kind == Kind::emphasis || prev->kind == Kind::strong ||
               prev->kind == Kind::strikethrough;
    }

    // The extended autolink starting at s[i], if any: its length and destination prefix.
    size_t web_link_at(const TNode* n, std::string_view s, size_t i, std::string_view& prefix) {
        const char c = s[i];
        std::string_view rest = s.substr(i);
        if (c == 'w') {
            if (!rest.starts_with("www.") || !www_boundary(n, s, i)) return 0;
            prefix = "http://";
            return web_link_length(rest, 4);
        }
        // A scheme may follow anything but a letter.
        if (i > 0 && scan::is_alpha(s[i - 1])) return 0;
        prefix = {};
        if (rest.starts_with("http://")) return web_link_length(rest, 7);
        if (rest.starts_with("https://")) return web_link_length(rest, 8);
        if (rest.starts_with("ftp://")) return web_link_length(rest, 6);
        return 0;
    }

    // The e-mail address around the "@" at s[at], not reaching before from: [b, e).
    static bool email_around(std::string_view s, size_t at, size_t from, size_t& b, size_t& e) {
        // The scan back stops at from, which is the end of the previous link, so two addresses
        // never overlap.
        b = at;
        while (b > from && (scan::is_alnum(s[b - 1]) || s[b - 1] == '.' || s[b - 1] == '-' ||
                            s[b - 1] == '_' || s[b - 1] == '+'))
            --b;
        if (b == at) return false;
        e = at + 1;
        size_t dots = 0;
        while (e < s.size() &&
               (scan::is_alnum(s[e]) || s[e] == '-' || s[e] == '_' ||
                (s[e] == '.' && e + 1 < s.size() &&
                 (scan::is_alnum(s[e + 1]) || s[e + 1] == '-' || s[e + 1] == '_')))) {
            if (s[e] == '.') ++dots;
            ++e;
        }
        // A domain ends with a letter, so that "package@1.2.0" stays text.
        return dots > 0 && scan::is_alpha(s[e - 1]);
    }

    // Splits text n around the bare addresses it holds (www., http://, https://, ftp://,
    // e-mail); returns the last node of the split.
    TNode* split_autolinks(TNode* n) {
        // done marks the end of the last link made. The original text node is reused for the part
        // before the first link, and new nodes are inserted after tail.
        const std::string_view s = n->lit.view();
        size_t done = 0;
        TNode* tail = n;
        bool changed = false;
        for (size_t i = 0; i < s.size(); ++i) {
            const char c = s[i];
            if (c != 'w' && c != 'h' && c != 'f' && c != '@') continue;
            size_t b = i, e = 0;
            std::string_view prefix;
            if (c == '@') {
                // The local part is found by scanning back from "@". b is the start of the whole
                // address, and the text before it was passed over without a match.
                if (!email_around(s, i, done, b, e)) continue;
                prefix = "mailto:";
            } else {
                const size_t len = web_link_at(n, s, i, prefix);
                if (!len) continue;
                e = i + len;
            }
            if (!changed) {
                n->lit = Str::of(s.substr(0, b));
            } else if (b > done) {
                TNode* between = new_node(pool_, Kind::text);
                between->lit = Str::of(s.substr(done, b - done));
                tail->insert_after(between);
                tail = between;
            }
            const std::string_view text = s.substr(b, e - b);
            TNode* link = new_node(pool_, Kind::link);
            std::string dest(prefix);
            dest.append(text);
            link->aux = Str::of(pool_.copy(dest));
            TNode* t = new_node(pool_, Kind::text);
            t->lit = Str::of(text);
            link->append(t);
            tail->insert_after(link);
            tail = link;
            changed = true;
            done = e;
            // The loop's increment then moves i to e, just after the link.
            i = e - 1;
        }
        // Text after the last link becomes its own node. When nothing matched, n is left
        // unchanged.
        if (changed && done < s.size()) {
            TNode* after = new_node(pool_, Kind::text);
            after->lit = Str::of(s.substr(done));
            tail->insert_after(after);
            tail = after;
        }
        return tail;
    }

    Pool& pool_;
    Definitions& defs_;
    uint32_t& footnote_counter_;
    bool ext_;
    std::string_view s_;
    // pos_ is the read position in s_.
    size_t pos_ = 0;
    TNode* parent_ = nullptr;
    // Plain text not yet turned into a node.
    std::string pend_;
    std::vector<Delim> delims_;
    // The top of the delimiter stack, or -1 when it is empty.
    int last_delim_ = -1;
    std::vector<Bracket> brackets_;
    // Link openers with seq below this are inactive. It starts at 0 and seq_ starts numbering at
    // 1, so none are inactive at first.
    size_t inactive_below_ = 0;
    size_t seq_ = 0;
    struct Runs {
        std::vector<size_t> runs;
        size_t cursor = 0;
    };
    bool ticks_built_ = false;
    // Maps a run length to that length's ordered run starts.
    std::unordered_map<size_t, Runs> ticks_;
    // Optional so that parse() can build it again for each new text.
    std::optional<scan::HtmlSearch> html_;
};

// Plain text of an inline tree, for alert titles.
void plain_text(TNode* root, std::string& out) {
    // The walk is a preorder traversal with an explicit stack. Text and code literals are joined
    // in document order and all other formatting is dropped.
    std::vector<TNode*> stack;
    for (TNode* n = root->first; n;) {
        if (n->kind == Kind::text || n->kind == Kind::code) out.append(n->lit.view());
        if (n->first) {
            stack.push_back(n);
            n = n->first;
            continue;
        }
        // When a node has no next sibling, the walk climbs to the nearest ancestor that has one.
        while (n && !n->next && !stack.empty()) {
            n = stack.back();
            stack.pop_back();
        }
        n = n ? n->next : nullptr;
    }
}

} // namespace

void parse_inlines(TNode* root, Pool& pool, Definitions& defs, const ParseOptions& options) {
    // One counter for the whole document, so footnote numbers are unique and run in order of first
    // reference.
    uint32_t footnote_counter = 0;
    InlineParser parser(pool, defs, footnote_counter, options.extensions);
    std::vector<TNode*> footnotes;
    // Document order, without recursion.
    TNode* n = root->first;
    while (n) {
        bool descend = true;
        switch (n->kind) {
        case Kind::paragraph:
        case Kind::heading:
        case Kind::table_cell: {
            // The block's raw text is replaced by inline children. Those children are new, so the
            // walk does not descend into them.
            std::string_view raw = n->lit.view();
            n->lit = Str{};
            parser.parse(raw, n);
            descend = false;
            break;
        }
        case Kind::alert:
            if (!n->aux.empty()) {
                // An alert title is parsed into a temporary paragraph only to flatten it. The
                // stored title becomes its plain text.
                TNode scratch{};
                scratch.kind = Kind::paragraph;
                parser.parse(n->aux.view(), &scratch);
                std::string title;
                plain_text(&scratch, title);
                n->aux = Str::of(pool.copy(title));
            }
            break;
        case Kind::footnote_definition:
            // Definitions are collected here, but the walk still descends, so their paragraphs are
            // parsed in place like any others.
            footnotes.push_back(n);
            break;
        default:
            break;
        }
        if (descend && n->first) {
            n = n->first;
            continue;
        }
        // The walk climbs until it finds an ancestor with a next sibling, or stops on reaching the
        // root.
        while (n && n != root && !n->next)
            n = n->parent;
        if (!n || n == root) break;
        n = n->next;
    }
    // Referenced footnote definitions go to the end in the order of their numbers; the rest
    // are dropped.
    std::vector<TNode*> used;
    // Every definition is unlinked. Only those given a number, because something referenced them,
    // are kept.
    for (TNode* def : footnotes) {
        def->unlink();
        if (def->number) used.push_back(def);
    }
    std::sort(used.begin(), used.end(),
              [](const TNode* a, const TNode* b) { return a->number < b->number; });
    for (TNode* def : used)
        root->append(def);
}

TNode* parse_markdown(std::string_view text, Pool& pool, const ParseOptions& options) {
    std::string cleaned;
    // The copy is made only when a NUL byte is present. Each NUL is replaced by a three-byte
    // sequence, and the reserve leaves a little room for this growth.
    if (text.find('\0') != std::string_view::npos) {
        cleaned.reserve(text.size() + 16);
        for (char c : text) {
            if (c == '\0')
                cleaned += "\xEF\xBF\xBD";
            else
                cleaned += c;
        }
        // text now points into the pool, so it outlives the local buffer for the block and inline
        // passes.
        text = pool.copy(cleaned);
    }
    Definitions defs;
    // The block pass fills defs, and the inline pass reads link and footnote definitions from it.
    TNode* root = parse_blocks(text, pool, defs, options);
    parse_inlines(root, pool, defs, options);
    return root;
}

} // namespace sorbak::md
