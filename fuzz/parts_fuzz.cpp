// Parsing in parts against parsing whole: a text cut at its headings must give the document
// the whole text gives.
#include "render.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

std::string describe(const sorbak::Document& d) {
    std::string out = d.text + "\n" + std::to_string(d.words) + "\n";
    for (const sorbak::Para& p : d.paras)
        out += std::to_string(int(p.head.kind)) + " " + std::to_string(p.head.arg) + " " +
               std::to_string(p.start) + " " + std::to_string(p.len) + " " +
               std::to_string(p.depth) + "\n";
    for (const sorbak::Span& s : d.spans)
        out += std::to_string(int(s.style)) + " " + std::to_string(s.start) + " " +
               std::to_string(s.len) + " " + std::to_string(s.arg) + "\n";
    for (const sorbak::Anchor& a : d.anchors)
        out += a.name + " " + std::to_string(a.offset) + "\n";
    for (const std::string& l : d.links)
        out += l + "\n";
    for (const sorbak::Table& t : d.tables)
        out += std::to_string(t.columns) + "x" + std::to_string(t.rows) + "\n";
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const sorbak::Document whole =
        sorbak::render_with_cache(text, "/nonexistent/fuzz.md", std::nullopt, 0);
    // Parts of 16 bytes put a cut at nearly every heading that may take one.
    const sorbak::Document parts =
        sorbak::render_with_cache(text, "/nonexistent/fuzz.md", std::nullopt, 16);
    if (describe(whole) != describe(parts)) std::abort();
    return 0;
}
