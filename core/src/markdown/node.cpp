// The node view over cmark-gfm's tree.
#include "markdown/node.h"

#include "markdown/extra.h"
#include "markdown/node_fields.h"
#include "markdown/parser_types.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

namespace sorbak::md {

static const Extra* extra_of(cmark_node* n) {
    return static_cast<const Extra*>(n->user_data);
}


Kind Node::kind() const {
    switch (n_->type) {
    case CMARK_NODE_DOCUMENT: return Kind::document;
    case CMARK_NODE_BLOCK_QUOTE: return extra_of(n_) ? Kind::alert : Kind::block_quote;
    case CMARK_NODE_LIST: return Kind::list;
    case CMARK_NODE_ITEM: return Kind::item;
    case CMARK_NODE_PARAGRAPH: return Kind::paragraph;
    case CMARK_NODE_HEADING: return Kind::heading;
    case CMARK_NODE_CODE_BLOCK: return Kind::code_block;
    case CMARK_NODE_HTML_BLOCK: return Kind::html_block;
    case CMARK_NODE_THEMATIC_BREAK: return Kind::thematic_break;
    case CMARK_NODE_FOOTNOTE_DEFINITION: return Kind::footnote_definition;
    case CMARK_NODE_TEXT: return Kind::text;
    case CMARK_NODE_SOFTBREAK: return Kind::soft_break;
    case CMARK_NODE_LINEBREAK: return Kind::line_break;
    case CMARK_NODE_CODE: return Kind::code;
    case CMARK_NODE_HTML_INLINE: return Kind::html_inline;
    case CMARK_NODE_EMPH: return Kind::emphasis;
    case CMARK_NODE_STRONG: return Kind::strong;
    case CMARK_NODE_LINK: return extra_of(n_) ? Kind::wiki_link : Kind::link;
    case CMARK_NODE_IMAGE: return Kind::image;
    case CMARK_NODE_FOOTNOTE_REFERENCE: return Kind::footnote_reference;
    case CMARK_NODE_CUSTOM_INLINE: return extra_of(n_) ? Kind::wiki_link : Kind::other;
    default: break;
    }
    const ExtensionTypes& ext = extension_types();
    const cmark_node_type t = cmark_node_type(n_->type);
    if (t == ext.table) return Kind::table;
    if (t == ext.table_row) return Kind::table_row;
    if (t == ext.table_cell) return Kind::table_cell;
    if (t == ext.strikethrough) return Kind::strikethrough;
    return Kind::other;
}

Node Node::first_child() const { return Node(n_->first_child); }
Node Node::next() const { return Node(n_->next); }
Node Node::parent() const { return Node(n_->parent); }

std::string_view Node::literal() const { return literal_of(n_); }
std::string_view Node::info() const { return info_of(n_); }
std::string_view Node::url() const { return url_of(n_); }
int Node::heading_level() const { return cmark_node_get_heading_level(n_); }
bool Node::list_ordered() const { return cmark_node_get_list_type(n_) == CMARK_ORDERED_LIST; }

uint64_t Node::list_start() const {
    int start = cmark_node_get_list_start(n_);
    return start < 0 ? 0 : uint64_t(start);
}

int Node::task_state() const {
    const char* type = cmark_node_get_type_string(n_);
    if (!type || std::string_view(type) != "tasklist") return 2;
    return cmark_gfm_extensions_get_tasklist_item_checked(n_) ? 1 : 0;
}

AlertType Node::alert_type() const {
    const Extra* e = extra_of(n_);
    return e ? e->alert : AlertType::note;
}

std::string_view Node::alert_title() const {
    const Extra* e = extra_of(n_);
    return e ? std::string_view(e->text) : std::string_view();
}

std::string_view Node::footnote_name() const {
    const Extra* e = extra_of(n_);
    return e ? std::string_view(e->text) : std::string_view();
}

uint32_t Node::footnote_number() const {
    // The parser numbers references in order of first use and keeps the number as the
    // reference's literal.
    uint32_t n = 0;
    for (char c : literal()) {
        if (c < '0' || c > '9') break;
        n = n * 10 + uint32_t(c - '0');
    }
    return n;
}

std::string_view Node::wiki_target() const {
    const Extra* e = extra_of(n_);
    return e ? std::string_view(e->text) : std::string_view();
}

uint32_t Node::table_columns() const { return cmark_gfm_extensions_get_table_columns(n_); }

uint8_t Node::table_alignment(uint32_t column) const {
    if (column >= table_columns()) return 0;
    const uint8_t* a = cmark_gfm_extensions_get_table_alignments(n_);
    if (!a) return 0;
    switch (a[column]) {
    case 'l': return 1;
    case 'c': return 2;
    case 'r': return 3;
    default: return 0;
    }
}

bool Node::row_is_header() const { return cmark_gfm_extensions_get_table_row_is_header(n_) != 0; }

} // namespace sorbak::md
