// Parsing with cmark-gfm, and the passes that add what it does not know: front matter,
// alerts, wiki links, merged text and footnote names.
#include "markdown/extra.h"
#include "markdown/front_matter.h"
#include "markdown/node.h"
#include "markdown/node_fields.h"
#include "markdown/parse_arena.h"
#include "markdown/parser_types.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace sorbak::md {

struct ParsedDocument::Storage {
    std::optional<ParseArena> own_arena; // unless the caller lends one
    ParseArena* arena = nullptr;         // the tree's memory; outlives the tree
    std::deque<Extra> extras;
};

namespace {

constexpr const char* kExtensions[] = {"table", "strikethrough", "autolink", "tasklist"};

cmark_parser* new_parser(cmark_mem* mem) {
    cmark_parser* p = cmark_parser_new_with_mem(CMARK_OPT_DEFAULT | CMARK_OPT_FOOTNOTES, mem);
    for (const char* name : kExtensions)
        cmark_parser_attach_syntax_extension(p, cmark_find_syntax_extension(name));
    return p;
}

// cmark-gfm keeps the characters that may start inline markup in one table for the whole
// process, and every parse adds its extensions' characters ("~", ":", "w", "|") while it
// parses inlines and removes them afterwards. Two parses at once would take them away from
// each other, losing strikethrough and bare web addresses at random; parses take turns.
std::mutex parse_turn;

cmark_node* parse_text(std::string_view text, cmark_mem* mem) {
    std::lock_guard<std::mutex> turn(parse_turn);
    cmark_parser* p = new_parser(mem);
    cmark_parser_feed(p, text.data(), text.size());
    cmark_node* root = cmark_parser_finish(p);
    cmark_parser_free(p);
    return root;
}

bool is_type(cmark_node* n, cmark_node_type t) { return n && n->type == t; }

// Applies fn to every node in document order; fn may replace or split the node it is given
// but not remove earlier nodes.
template <class Fn> void walk(cmark_node* root, Fn&& fn) {
    cmark_node* n = root;
    while (n) {
        fn(n);
        if (cmark_node* c = n->first_child) {
            n = c;
            continue;
        }
        while (n && n != root && !n->next) n = n->parent;
        if (!n || n == root) break;
        n = n->next;
    }
}

// The parser splits text at characters that might have started markup ("_", "[", "!") and
// leaves the pieces as neighbouring text nodes. Joined, "snake_case_word" is one word again
// and "[[page]]" can be found in one literal.
void merge_following_text(cmark_node* n, std::string& joined) {
    cmark_node* next = n->next;
    if (!is_type(next, CMARK_NODE_TEXT)) return;
    joined.assign(literal_of(n));
    while (is_type(next, CMARK_NODE_TEXT)) {
        joined += literal_of(next);
        cmark_node* after = next->next;
        cmark_node_free(next); // also unlinks it
        next = after;
    }
    cmark_node_set_literal(n, joined.c_str());
}

// The nodes the later passes work on, gathered in one walk: the tree of a large file does
// not fit in the processor's caches, so every extra walk over it costs.
struct Found {
    std::vector<cmark_node*> quotes;
    std::vector<cmark_node*> wiki_texts; // text nodes holding "[["
    std::vector<cmark_node*> footnote_defs;
    std::vector<cmark_node*> footnote_refs;
};

Found merge_and_find(cmark_node* root) {
    Found found;
    std::string joined;
    walk(root, [&](cmark_node* n) {
        switch (n->type) {
        case CMARK_NODE_TEXT:
            merge_following_text(n, joined);
            if (literal_of(n).find("[[") != std::string_view::npos) found.wiki_texts.push_back(n);
            break;
        case CMARK_NODE_BLOCK_QUOTE: found.quotes.push_back(n); break;
        case CMARK_NODE_FOOTNOTE_DEFINITION: found.footnote_defs.push_back(n); break;
        case CMARK_NODE_FOOTNOTE_REFERENCE: found.footnote_refs.push_back(n); break;
        default: break;
        }
    });
    return found;
}

// Plain text of an inline node and its descendants.
void collect_text(cmark_node* n, std::string& out) {
    cmark_node_type t = cmark_node_get_type(n);
    if (t == CMARK_NODE_TEXT || t == CMARK_NODE_CODE) {
        if (const char* lit = cmark_node_get_literal(n)) out += lit;
        return;
    }
    for (cmark_node* c = cmark_node_first_child(n); c; c = cmark_node_next(c)) collect_text(c, out);
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// "[!NOTE]" and its kin, in any letter case, at the start of s; the length of the marker.
size_t alert_marker(std::string_view s, AlertType& type) {
    static constexpr std::pair<std::string_view, AlertType> kMarkers[] = {
        {"[!NOTE]", AlertType::note},         {"[!TIP]", AlertType::tip},
        {"[!IMPORTANT]", AlertType::important}, {"[!WARNING]", AlertType::warning},
        {"[!CAUTION]", AlertType::caution},
    };
    for (auto [marker, t] : kMarkers) {
        if (s.size() < marker.size()) continue;
        bool same = true;
        for (size_t i = 0; i < marker.size() && same; ++i) {
            char c = s[i];
            if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
            same = c == marker[i];
        }
        if (!same) continue;
        // The marker must stand alone: followed by the end of the line or a blank.
        if (s.size() > marker.size() && s[marker.size()] != ' ' && s[marker.size()] != '\t')
            continue;
        type = t;
        return marker.size();
    }
    return 0;
}

// A block quote whose first line is an alert marker becomes an alert: the marker line is
// taken out of its first paragraph and what followed the marker becomes the title.
void find_alerts(const std::vector<cmark_node*>& quotes, std::deque<Extra>& extras) {
    for (cmark_node* quote : quotes) {
        cmark_node* para = cmark_node_first_child(quote);
        if (!is_type(para, CMARK_NODE_PARAGRAPH)) continue;
        cmark_node* first = cmark_node_first_child(para);
        if (!is_type(first, CMARK_NODE_TEXT)) continue;
        std::string_view lit = cmark_node_get_literal(first) ? cmark_node_get_literal(first) : "";
        AlertType type;
        size_t len = alert_marker(lit, type);
        if (!len) continue;
        // The first line: everything up to the first line break.
        std::string title(lit.substr(len));
        cmark_node* n = cmark_node_next(first);
        cmark_node_free(first);
        while (n && !is_type(n, CMARK_NODE_SOFTBREAK) && !is_type(n, CMARK_NODE_LINEBREAK)) {
            collect_text(n, title);
            cmark_node* after = cmark_node_next(n);
            cmark_node_free(n);
            n = after;
        }
        if (n) cmark_node_free(n); // the break that ended the marker line
        if (!cmark_node_first_child(para)) cmark_node_free(para);
        Extra& e = extras.emplace_back(Extra{Extra::What::alert, type, std::string(trim(title))});
        cmark_node_set_user_data(quote, &e);
    }
}

// "[[target]]" and "[[target|title]]" inside text become wiki-link nodes whose child is
// the visible label. The carrier is a link node marked by its extra: a table cell refuses
// the parser's custom inline kind but takes links, and wiki links belong in cells as well.
// Every insertion is checked; a text whose pieces cannot all be placed stays as it was, so
// no text is ever lost.
void find_wiki_links(const std::vector<cmark_node*>& texts, std::deque<Extra>& extras,
                     cmark_mem* mem) {
    for (cmark_node* text : texts) {
        const char* raw = cmark_node_get_literal(text);
        if (!raw) continue;
        const std::string lit(raw);
        std::vector<cmark_node*> pieces;   // what follows the text node, in order
        std::vector<std::string> targets;  // per piece: the wiki link's target, or empty
        size_t before = std::string::npos; // where the text node's own literal ends
        size_t done = 0;
        size_t pos = 0;
        auto text_node = [&](std::string_view literal) {
            cmark_node* node = cmark_node_new_with_mem(CMARK_NODE_TEXT, mem);
            cmark_node_set_literal(node, std::string(literal).c_str());
            return node;
        };
        while ((pos = lit.find("[[", pos)) != std::string::npos) {
            size_t close = lit.find("]]", pos + 2);
            if (close == std::string::npos) break;
            std::string_view inner = std::string_view(lit).substr(pos + 2, close - pos - 2);
            if (inner.find('[') != std::string_view::npos ||
                inner.find(']') != std::string_view::npos) {
                pos += 1;
                continue;
            }
            size_t bar = inner.find('|');
            std::string_view target = trim(inner.substr(0, bar));
            std::string_view title =
                bar == std::string_view::npos ? std::string_view() : trim(inner.substr(bar + 1));
            if (target.empty()) {
                pos = close + 2;
                continue;
            }
            if (before == std::string::npos)
                before = pos;
            else if (pos > done) {
                pieces.push_back(text_node(std::string_view(lit).substr(done, pos - done)));
                targets.emplace_back();
            }
            cmark_node* wiki = cmark_node_new_with_mem(CMARK_NODE_LINK, mem);
            cmark_node* label = text_node(title.empty() ? target : title);
            if (!cmark_node_append_child(wiki, label)) {
                cmark_node_free(label);
                cmark_node_free(wiki);
                break;
            }
            pieces.push_back(wiki);
            targets.emplace_back(target);
            done = pos = close + 2;
        }
        if (before == std::string::npos) continue;
        if (done < lit.size()) {
            pieces.push_back(text_node(std::string_view(lit).substr(done)));
            targets.emplace_back();
        }

        cmark_node* tail = text;
        size_t placed = 0;
        while (placed < pieces.size() && cmark_node_insert_after(tail, pieces[placed]))
            tail = pieces[placed++];
        if (placed < pieces.size()) {
            // Refused somewhere: take back what went in and keep the text as written.
            for (size_t i = 0; i < pieces.size(); ++i)
                cmark_node_free(pieces[i]); // unlinks the placed ones first
            continue;
        }
        // The pieces are in: mark the wiki links and shorten (or drop) the text node.
        for (size_t i = 0; i < pieces.size(); ++i) {
            if (targets[i].empty()) continue;
            Extra& e = extras.emplace_back(
                Extra{Extra::What::wiki_link, AlertType::note, std::move(targets[i])});
            cmark_node_set_user_data(pieces[i], &e);
        }
        if (before == 0)
            cmark_node_free(text);
        else
            cmark_node_set_literal(text, lit.substr(0, before).c_str());
    }
}

// Footnote labels are not in the parser's public interface, so they are read back from the
// source. A definition's label is what stands between "[^" and "]:" before the definition's
// content; a reference is named after the definition it resolved to, so that its link, the
// anchor and the number always agree, whatever letter case the reference used.
class FootnoteNames {
public:
    explicit FootnoteNames(std::string_view text) : text_(text) {
        line_starts_.push_back(0);
        for (size_t i = 0; i < text.size(); ++i)
            if (text[i] == '\n') line_starts_.push_back(i + 1);
    }

    std::string definition_label(cmark_node* def) const {
        std::string_view line = before(def);
        size_t colon = line.rfind("]:");
        if (colon == std::string_view::npos) return {};
        size_t open = line.rfind("[^", colon);
        if (open == std::string_view::npos) return {};
        return std::string(line.substr(open + 2, colon - open - 2));
    }

    std::string reference_label(cmark_node* ref) const {
        std::string_view line = line_of(cmark_node_get_start_line(ref));
        int col = cmark_node_get_start_column(ref), end = cmark_node_get_end_column(ref);
        if (col < 1 || end < col || size_t(end) > line.size()) return {};
        std::string_view s = line.substr(size_t(col - 1), size_t(end - col + 1));
        if (s.starts_with("[^") && s.ends_with("]")) return std::string(s.substr(2, s.size() - 3));
        return {};
    }

private:
    std::string_view line_of(int line) const {
        if (line < 1 || size_t(line) > line_starts_.size()) return {};
        size_t start = line_starts_[size_t(line - 1)];
        size_t end = size_t(line) < line_starts_.size() ? line_starts_[size_t(line)] - 1
                                                        : text_.size();
        return text_.substr(start, end - start);
    }
    // The part of the definition's first line before its content.
    std::string_view before(cmark_node* def) const {
        std::string_view line = line_of(cmark_node_get_start_line(def));
        int col = cmark_node_get_start_column(def);
        if (col < 1) return {};
        return line.substr(0, std::min(line.size(), size_t(col - 1)));
    }

    std::string_view text_;
    std::vector<size_t> line_starts_;
};

void name_footnotes(const std::vector<cmark_node*>& defs, const std::vector<cmark_node*>& refs,
                    std::string_view text, std::deque<Extra>& extras) {
    if (defs.empty() && refs.empty()) return;
    FootnoteNames names(text);
    // The parser keeps only referenced definitions, moved to the end in the order of their
    // numbers: the k-th definition carries number k.
    std::vector<std::string> by_number;
    for (cmark_node* def : defs) {
        std::string label = names.definition_label(def);
        by_number.push_back(label);
        Extra& e = extras.emplace_back(Extra{Extra::What::footnote, AlertType::note, label});
        cmark_node_set_user_data(def, &e);
    }
    for (cmark_node* ref : refs) {
        Node view(ref);
        uint32_t number = view.footnote_number();
        std::string name = number >= 1 && number <= by_number.size()
                               ? by_number[number - 1]
                               : names.reference_label(ref);
        Extra& e = extras.emplace_back(Extra{Extra::What::footnote, AlertType::note, name});
        cmark_node_set_user_data(ref, &e);
    }
}

} // namespace

const ExtensionTypes& extension_types() {
    static const ExtensionTypes types = [] {
        cmark_gfm_core_extensions_ensure_registered();
        ExtensionTypes t{};
        cmark_node* root =
            parse_text("| a |\n|---|\n| b |\n\n~~s~~\n", cmark_get_default_mem_allocator());
        walk(root, [&](cmark_node* n) {
            std::string_view name = cmark_node_get_type_string(n);
            cmark_node_type type = cmark_node_get_type(n);
            if (name == "table") t.table = type;
            if (name == "table_row") t.table_row = type;
            if (name == "table_cell") t.table_cell = type;
            if (name == "strikethrough") t.strikethrough = type;
        });
        cmark_node_free(root);
        return t;
    }();
    return types;
}

class Parser {
public:
    static std::unique_ptr<ParsedDocument> parse(std::string_view text, ParseArena* arena) {
        extension_types(); // registers the extensions before the first parser exists
        std::unique_ptr<ParsedDocument> doc(new ParsedDocument());
        doc->storage_ = std::make_unique<ParsedDocument::Storage>();

        // Front matter is cut out before parsing. Its bytes are blanked, newlines kept, so
        // that source positions still count lines of the original text.
        std::string blanked;
        std::string_view source = text;
        if (size_t len = front_matter_length(text)) {
            doc->front_matter_ = std::string(text.substr(0, len));
            blanked.assign(text);
            for (size_t i = 0; i < len; ++i)
                if (blanked[i] != '\n') blanked[i] = ' ';
            source = blanked;
        }
        ParsedDocument::Storage& storage = *doc->storage_;
        storage.arena = arena ? arena : &storage.own_arena.emplace();
        cmark_mem* mem = storage.arena->allocator();
        doc->root_ = parse_text(source, mem);
        Found found = merge_and_find(doc->root_);
        find_alerts(found.quotes, doc->storage_->extras);
        find_wiki_links(found.wiki_texts, doc->storage_->extras, mem);
        name_footnotes(found.footnote_defs, found.footnote_refs, source, doc->storage_->extras);
        return doc;
    }
};

std::unique_ptr<ParsedDocument> ParsedDocument::parse(std::string_view text, ParseArena* arena) {
    return Parser::parse(text, arena);
}

ParsedDocument::~ParsedDocument() {
    // An arena releases the whole tree at once; without one, the tree is freed node by node.
    if (root_ && !storage_->arena->owns_tree()) cmark_node_free(root_);
}

} // namespace sorbak::md
