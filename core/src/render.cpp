// The render driver: bytes → text → parse tree → document.
#include "render.h"

#include "build/builder.h"
#include "build/front_matter_rows.h"
#include "build/text_rules.h"
#include "decode/decode.h"
#include "ir/huge_pages.h"
#include "markdown/node.h"
#include "markdown/parts.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

namespace sorbak {

namespace {

constexpr size_t kRawChunk = 8192;
constexpr size_t kWordsPerMinute = 200;
constexpr std::string_view kNotice = "Dosya çok büyük, düz metin gösteriliyor.";

size_t count_tree_words(md::Node root) {
    size_t words = 0;
    md::visit_descendants(root, [&](md::Node n) {
        if (n.kind() == md::Kind::text) words += count_words(n.literal());
        return true; // code, code blocks and HTML have no text nodes below them
    });
    return words;
}

std::string meta_line(size_t words) {
    size_t minutes = std::max<size_t>(1, (words + kWordsPerMinute - 1) / kWordsPerMinute);
    return std::to_string(words) + " kelime · " + std::to_string(minutes) + " dk okuma";
}

bool starts_with_title(md::Node root) {
    md::Node first = root.first_child();
    return first && first.kind() == md::Kind::heading && first.heading_level() == 1;
}

Resolver make_resolver(std::string_view path) {
    namespace fs = std::filesystem;
    fs::path p{std::string(path)};
    if (!p.is_absolute()) {
        std::error_code ec;
        fs::path cwd = fs::current_path(ec);
        if (!ec) p = cwd / p;
    }
    Resolver r;
    r.base_dir = p.parent_path().string();
    if (const char* home = std::getenv("HOME")) r.root_dir = std::string(home);
    return r;
}

// A large text is parsed in parts on a worker thread while the parts parsed so far are
// built; null when it is parsed whole (too short, definitions that reach across the whole
// text, or no thread to be had).
std::unique_ptr<md::PartedParse> start_parts(std::string_view text, size_t part_bytes) {
    if (part_bytes == 0) return nullptr;
    std::vector<size_t> cuts = md::PartedParse::cuts(text, part_bytes);
    if (cuts.empty()) return nullptr;
    try {
        return std::make_unique<md::PartedParse>(text, std::move(cuts));
    } catch (const std::system_error&) {
        return nullptr;
    }
}

} // namespace

Document raw(std::string_view text, bool notice) {
    Builder b(count_words(text), Resolver{}, std::nullopt);
    b.meta_pending = false;
    b.text.reserve(text.size() + text.size() / kRawChunk + 64);
    advise_huge_pages(b.text.data(), b.text.capacity());
    if (notice) {
        b.push(kNotice);
        b.finish(0, {ParaKind::notice});
    }
    std::string_view rest = text;
    auto chunk = [&](std::string_view piece) {
        uint32_t p = b.utf16_pos;
        b.push(piece);
        b.finish(p, {ParaKind::body});
    };
    while (rest.size() > kRawChunk) {
        size_t nl = rest.find('\n', kRawChunk);
        if (nl == std::string_view::npos) break;
        chunk(rest.substr(0, nl));
        rest.remove_prefix(nl + 1);
    }
    chunk(rest);
    Document doc = b.take();
    doc.raw = true;
    return doc;
}

Document render_with_cache(std::string_view bytes, std::string_view path,
                           const std::optional<std::string>& cache_dir, size_t part_bytes) {
    const SourceText source(bytes);
    std::string_view text = source.view();
    if (bytes.size() > plain_text_threshold) return raw(text, true);

    std::unique_ptr<md::PartedParse> parts = start_parts(text, part_bytes);
    std::unique_ptr<md::ParsedDocument> tree =
        parts ? parts->next() : md::ParsedDocument::parse(text);

    Builder b(0, make_resolver(path), cache_dir);
    // The shown text is about as long as the source: reserving it once spares the copies
    // (and the doubled peak) of a growing string.
    b.text.reserve(text.size() + 64);
    advise_huge_pages(b.text.data(), b.text.capacity());
    if (tree->front_matter()) build_front_matter(b, *tree->front_matter());
    if (!starts_with_title(tree->root())) b.emit_meta();
    // Part by part when the text is parsed in parts (the first part holds the front matter
    // and the first block), else the whole tree at once.
    for (; tree; tree = parts ? parts->next() : nullptr) {
        b.block(tree->root());
        b.words += count_tree_words(tree->root());
    }
    b.place_meta(meta_line(b.words));
    return b.take();
}

Document render(std::string_view bytes, std::string_view path) {
    return render_with_cache(bytes, path, std::nullopt);
}

} // namespace sorbak
