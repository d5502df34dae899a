// Direct reads of cmark-gfm's node fields. The public accessors cost a call into the shared
// library per step, and cmark_node_get_literal copies every literal into a NUL-terminated
// string on first use; the builders ask for kinds, neighbours and literals millions of times
// per large document. The struct comes from the same -dev package as the library, and
// node_fields_test checks these reads against the public accessors.
#pragma once

#include <cmark-gfm/node.h>

#include <string_view>

namespace sorbak::md {

inline std::string_view chunk_view(const cmark_chunk& c) {
    return c.data && c.len > 0
               ? std::string_view(reinterpret_cast<const char*>(c.data), size_t(c.len))
               : std::string_view();
}

// The literal of text, code, inline and block HTML, footnote references and code blocks;
// empty for every other node, for which the public accessor gives none.
inline std::string_view literal_of(const cmark_node* n) {
    switch (n->type) {
    case CMARK_NODE_TEXT:
    case CMARK_NODE_CODE:
    case CMARK_NODE_HTML_INLINE:
    case CMARK_NODE_HTML_BLOCK:
    case CMARK_NODE_FOOTNOTE_REFERENCE: return chunk_view(n->as.literal);
    case CMARK_NODE_CODE_BLOCK: return chunk_view(n->as.code.literal);
    default: return {};
    }
}

// A code block's info string, and a link's or image's destination; empty for other nodes.
// Unlike the public accessors, these never allocate, so a tree can be read on one thread
// while the parser allocates from the same arena on another.
inline std::string_view info_of(const cmark_node* n) {
    return n->type == CMARK_NODE_CODE_BLOCK ? chunk_view(n->as.code.info) : std::string_view();
}
inline std::string_view url_of(const cmark_node* n) {
    return n->type == CMARK_NODE_LINK || n->type == CMARK_NODE_IMAGE ? chunk_view(n->as.link.url)
                                                                     : std::string_view();
}

} // namespace sorbak::md
