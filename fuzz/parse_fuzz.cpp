// The parser alone, on any bytes: a well-formed tree (every child knows its parent and its
// neighbours), literals inside the pool or the text, and HTML written without recursion.
#include "html_writer.h"
#include "markdown/parser/parse.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (bool extensions : {true, false}) {
        sorbak::md::Pool pool;
        const sorbak::md::TNode* root =
            sorbak::md::parse_markdown(text, pool, sorbak::md::ParseOptions{extensions});
        std::vector<const sorbak::md::TNode*> stack{root};
        while (!stack.empty()) {
            const sorbak::md::TNode* n = stack.back();
            stack.pop_back();
            const sorbak::md::TNode* prev = nullptr;
            for (const sorbak::md::TNode* c = n->first; c; c = c->next) {
                if (c->parent != n || c->prev != prev) std::abort();
                prev = c;
                stack.push_back(c);
            }
            if (n->last != prev) std::abort();
        }
        const std::string html = sorbak::test::to_html(root);
        if (html.size() > 64 * size + 400000) std::abort(); // output linear in the input
    }
    return 0;
}
