// The kinds of node in a parsed Markdown tree.
#pragma once

namespace sorbak::md {

enum class Kind {
    document,
    block_quote,
    alert,
    list,
    item, // plain and task items; see Node::task_state
    paragraph,
    heading,
    code_block,
    html_block,
    thematic_break,
    footnote_definition,
    table,
    table_row,
    table_cell,
    text,
    soft_break,
    line_break,
    code,
    html_inline,
    emphasis,
    strong,
    strikethrough,
    link,
    image,
    footnote_reference,
    wiki_link,
    other, // anything else the parser may produce; built as a plain container
};

} // namespace sorbak::md
