// The node view over our parser's tree, and the parse that makes a ParsedDocument.
#include "markdown/node.h"

#include "markdown/front_matter.h"
#include "markdown/parser/parse.h"
#include "markdown/parser/tree.h"

namespace sorbak::md {

Kind Node::kind() const {
    return n_->kind;
}
Node Node::first_child() const {
    return Node(n_->first);
}
Node Node::next() const {
    return Node(n_->next);
}
Node Node::parent() const {
    return Node(n_->parent);
}

std::string_view Node::literal() const {
    switch (n_->kind) {
    case Kind::text:
    case Kind::code:
    case Kind::html_inline:
    case Kind::html_block:
    case Kind::code_block:
        return n_->lit.view();
    default:
        return {};
    }
}

std::string_view Node::info() const {
    return n_->kind == Kind::code_block ? n_->aux.view() : std::string_view();
}

std::string_view Node::url() const {
    return n_->kind == Kind::link || n_->kind == Kind::image ? n_->aux.view() : std::string_view();
}

int Node::heading_level() const {
    return n_->kind == Kind::heading ? n_->small : 0;
}
bool Node::list_ordered() const {
    return n_->kind == Kind::list && n_->flag;
}
uint64_t Node::list_start() const {
    return n_->kind == Kind::list ? n_->u.start : 0;
}
int Node::task_state() const {
    return n_->kind == Kind::item ? n_->flag : 2;
}

AlertType Node::alert_type() const {
    return n_->kind == Kind::alert ? AlertType(n_->small) : AlertType::note;
}

std::string_view Node::alert_title() const {
    return n_->kind == Kind::alert ? n_->aux.view() : std::string_view();
}

std::string_view Node::footnote_name() const {
    return n_->kind == Kind::footnote_reference || n_->kind == Kind::footnote_definition
               ? n_->aux.view()
               : std::string_view();
}

uint32_t Node::footnote_number() const {
    return n_->number;
}

std::string_view Node::wiki_target() const {
    return n_->kind == Kind::wiki_link ? n_->aux.view() : std::string_view();
}

uint32_t Node::table_columns() const {
    return n_->kind == Kind::table ? n_->number : 0;
}

uint8_t Node::table_alignment(uint32_t column) const {
    if (column >= table_columns()) return 0;
    switch (n_->u.align[column]) {
    case 'l':
        return 1;
    case 'c':
        return 2;
    case 'r':
        return 3;
    default:
        return 0;
    }
}

bool Node::row_is_header() const {
    return n_->kind == Kind::table_row && n_->flag;
}

std::unique_ptr<ParsedDocument> ParsedDocument::parse(std::string_view text, Pool* pool) {
    std::unique_ptr<ParsedDocument> doc(new ParsedDocument());
    if (!pool) {
        doc->own_pool_ = std::make_unique<Pool>();
        pool = doc->own_pool_.get();
    }
    // Front matter is not Markdown: it is kept aside and the rest is parsed.
    const size_t fm = front_matter_length(text);
    if (fm) doc->front_matter_ = std::string(text.substr(0, fm));
    doc->root_ = parse_markdown(text.substr(fm), *pool);
    return doc;
}

ParsedDocument::~ParsedDocument() = default;

} // namespace sorbak::md
