// Our CommonMark parser with the GitHub extensions (tables, strikethrough, extended
// autolinks, task list items, footnotes) and our own additions (alerts, wiki links).
// No global state: any number of parses may run at once.
#pragma once

#include "markdown/parser/tree.h"

#include <string_view>

namespace sorbak::md {

struct ParseOptions {
    // Tables, strikethrough, extended autolinks, task items, footnotes, alerts and wiki
    // links; off, the parser reads plain CommonMark.
    bool extensions = true;
};

// Parses text into a tree allocated from pool. Front matter is not the parser's business:
// callers pass the text after it. Every byte sequence is accepted; invalid UTF-8 is kept
// as it is in literals only where it came from the text (the render driver checks its
// input), and NUL bytes become U+FFFD.
TNode* parse_markdown(std::string_view text, Pool& pool, const ParseOptions& options = {});

// Block structure only (leaf blocks keep their raw inline content in lit); used by
// parse_markdown and its inline phase.
TNode* parse_blocks(std::string_view text, Pool& pool, struct Definitions& defs,
                    const ParseOptions& options);
void parse_inlines(TNode* root, Pool& pool, struct Definitions& defs, const ParseOptions& options);

} // namespace sorbak::md
