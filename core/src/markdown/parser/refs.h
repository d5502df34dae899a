// What the block phase learns for the inline phase: link reference definitions and footnote
// definitions, both by normalised label. Hash maps, so that many definitions cost no more
// than few per lookup.
#pragma once

#include "markdown/parser/tree.h"

#include <string>
#include <string_view>
#include <unordered_map>

namespace sorbak::md {

struct LinkRef {
    Str dest;
    Str title;
};

struct Definitions {
    std::unordered_map<std::string, LinkRef> links;    // first definition wins
    std::unordered_map<std::string, TNode*> footnotes; // first definition wins
};

} // namespace sorbak::md
