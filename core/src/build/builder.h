// The document builder: walks the parsed tree and appends to one flat Document. Every
// module of the core appends through these primitives, so the running UTF-16 position is
// always the offset of the next character.
#pragma once

#include "ir/document.h"
#include "markdown/node.h"
#include "rawhtml/html_stack.h"
#include "resolve/resolver.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace sorbak {

struct Container {
    enum class Kind : uint8_t { quote = 0, alert = 1, list = 2, item = 3, footnote = 4 };
    explicit Container(Kind k) : kind(k) {}
    Kind kind;
    AlertType alert = AlertType::note; // alert
    bool ordered = false;              // list
    uint64_t next_number = 0;          // list
    int task_state = 2;                // item: 0 unchecked, 1 checked, 2 not a task
    bool used = false;                 // item, footnote
    std::string marker;                // item: "• " or "N. "; footnote: its label
};

// A paragraph opened by open_para and not yet finished.
struct OpenPara {
    uint32_t start = 0;
    ParaHead head;
};

struct Builder {
    Builder(size_t words, Resolver resolver, std::optional<std::string> diagram_cache);

    // The document under construction.
    std::string text;
    std::vector<Span> spans;
    std::vector<Para> paras;
    std::vector<Table> tables;
    std::vector<Image> images;
    std::vector<Anchor> anchors;
    std::vector<std::string> links;
    size_t words = 0;

    uint32_t utf16_pos = 0;
    std::vector<Container> containers;
    // The meta line holds the word count, which is known only once the whole text is built:
    // emit_meta marks its place (once) and place_meta writes it there at the end.
    bool meta_pending = true;
    struct MetaSlot {
        size_t byte;
        uint32_t utf16;
        size_t para;
        size_t span;
        uint16_t depth;
    };
    std::optional<MetaSlot> meta_slot;
    std::unordered_map<std::string, uint32_t> slug_counts;
    std::unordered_map<std::string, uint32_t> footnote_numbers;
    Resolver resolver;
    std::optional<std::string> diagram_cache;
    bool soft_break_newline = false;
    uint32_t skip_depth = 0;
    std::optional<OpenPara> html_para;
    HtmlStack html_stack;
    bool in_summary = false;
    uint32_t summary_start = 0;
    uint64_t image_bytes = 0;

    // --- primitives (block_builder.cpp)
    void push(std::string_view s);
    // Records a span from start to the current position; an empty span is dropped.
    void span(uint32_t start, SpanStyle style, uint32_t arg = 0);
    // A link span: the target is kept only when the span is recorded.
    void link_span(uint32_t start, std::string target);
    // Appends "\n" and a paragraph record from start, at the current depth.
    void finish(uint32_t start, ParaHead head);
    OpenPara open_para();
    void emit_meta();
    // Writes the meta line at the place emit_meta marked, moving everything after it on.
    void place_meta(std::string_view meta);
    uint16_t depth() const;
    void block(md::Node node);

    // --- inline content (inline_builder.cpp)
    void inlines(md::Node node);
    void wrap(md::Node node, uint32_t start, SpanStyle style);

    // --- code blocks (highlight/code_block.cpp); code has no trailing "\n"
    void code_block(std::string_view language, std::string_view code);

    // --- raw HTML (rawhtml/html.cpp)
    void html(std::string_view literal, bool block);

    // --- images (resolve/image.cpp): an attachment or the alt text
    void image(std::string_view source, std::string_view alt);

    // Moves the finished document out.
    Document take();

private:
    void push_container(Container c);
    void pop_container();
    uint32_t depth_containers = 0; // quotes, alerts and lists on the stack

    bool enter_block(md::Node node); // true when its children are to be built
    void leave_block(md::Node node);
    void enter_alert(md::Node node);
    void enter_item(md::Node node);
    void enter_footnote(md::Node node);
    void mermaid_block(std::string_view language, std::string_view code);
    void heading(md::Node node);
    void paragraph(md::Node node);
    void table(md::Node node);
};

} // namespace sorbak
