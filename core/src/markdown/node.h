// Our view of a parsed Markdown tree. The builders see only these types, never the parser's
// own structures (markdown/parser/).
#pragma once

#include "ir/document.h"
#include "markdown/kind.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace sorbak::md {

struct TNode;
class Pool;

// A cheap handle on one node of a ParsedDocument; valid while the document lives.
// A default-constructed Node is "no node" (false).
class Node {
public:
    Node() = default;
    explicit Node(const TNode* n) : n_(n) {}
    explicit operator bool() const { return n_ != nullptr; }
    bool operator==(const Node& o) const { return n_ == o.n_; }

    Kind kind() const;
    Node first_child() const;
    Node next() const;
    Node parent() const;

    // text, code, html_inline, html_block, code_block: the literal as the parser gives it.
    std::string_view literal() const;
    // code_block: the info string (empty for indented blocks).
    std::string_view info() const;
    // link, image: the destination.
    std::string_view url() const;
    // heading: 1 to 6.
    int heading_level() const;
    // list
    bool list_ordered() const;
    uint64_t list_start() const;
    // item: 0 unchecked task, 1 checked task, 2 not a task item.
    int task_state() const;
    // alert: its type, and the title written after the marker (empty when none).
    AlertType alert_type() const;
    std::string_view alert_title() const;
    // footnote_reference, footnote_definition: the footnote's one name (its definition's
    // label as written), and for a reference the number the parser gave it.
    std::string_view footnote_name() const;
    uint32_t footnote_number() const;
    // wiki_link: the target; its children are the visible label.
    std::string_view wiki_target() const;
    // table: the header row's cell count, and the alignment of a column
    // (0 none, 1 left, 2 center, 3 right; 0 beyond the delimiter row).
    uint32_t table_columns() const;
    uint8_t table_alignment(uint32_t column) const;
    // table_row: true for the header row.
    bool row_is_header() const;

    const TNode* raw() const { return n_; }

private:
    const TNode* n_ = nullptr;
};

// Iterates over a node's children: for (Node c : children(n)).
struct ChildRange {
    Node first;
    struct iterator {
        Node n;
        Node operator*() const { return n; }
        iterator& operator++() {
            n = n.next();
            return *this;
        }
        bool operator!=(const iterator& o) const { return !(n == o.n); }
    };
    iterator begin() const { return {first}; }
    iterator end() const { return {Node()}; }
};
inline ChildRange children(Node n) {
    return {n.first_child()};
}

// Visits n's descendants in document order without recursion, so that deeply nested input
// cannot exhaust the stack. visit(node) returns whether to descend into that node.
template <class Visit> void visit_descendants(Node n, Visit&& visit) {
    Node cur = n.first_child();
    while (cur) {
        Node down = visit(cur) ? cur.first_child() : Node();
        if (down) {
            cur = down;
            continue;
        }
        while (cur && !(cur == n) && !cur.next())
            cur = cur.parent();
        if (!cur || cur == n) return;
        cur = cur.next();
    }
}

// One parsed document: owns the tree and everything the view points into.
class ParsedDocument {
public:
    // Parses text (valid UTF-8, line endings already "\n") with the GitHub extensions,
    // footnotes, alerts, wiki links and "---" front matter. The tree's memory comes from
    // pool when one is lent (it must outlive the document), else from a pool of its own.
    static std::unique_ptr<ParsedDocument> parse(std::string_view text, Pool* pool = nullptr);
    ~ParsedDocument();
    ParsedDocument(const ParsedDocument&) = delete;
    ParsedDocument& operator=(const ParsedDocument&) = delete;

    Node root() const { return Node(root_); }
    const TNode* tree() const { return root_; }
    // The front-matter block, delimiter lines included, when the text starts with one.
    const std::optional<std::string>& front_matter() const { return front_matter_; }

private:
    ParsedDocument() = default;
    const TNode* root_ = nullptr;
    std::optional<std::string> front_matter_;
    std::unique_ptr<Pool> own_pool_; // unless the caller lends one
};

} // namespace sorbak::md
