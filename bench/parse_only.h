// The parse alone, tree built and freed, with the options the core uses.
#pragma once

#include "markdown/parser/parse.h"

#include <benchmark/benchmark.h>

#include <string>

namespace sorbak::bench {

inline void parse_only(const std::string& text) {
    md::Pool pool;
    md::TNode* root = md::parse_markdown(text, pool);
    benchmark::DoNotOptimize(root);
}

} // namespace sorbak::bench
