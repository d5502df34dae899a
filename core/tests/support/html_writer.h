// A test-only HTML writer over our parser's tree, in the HTML the CommonMark and GitHub
// example files expect. Iterative, so that deep trees cannot exhaust the stack.
#pragma once

#include "markdown/parser/tree.h"

#include <string>

namespace sorbak::test {

std::string to_html(const md::TNode* root);

} // namespace sorbak::test
