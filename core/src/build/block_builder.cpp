// The block builder: flattens the parsed tree into paragraphs, one container stack deciding
// each paragraph's kind, depth and item or footnote marker.
#include "build/builder.h"

#include "build/text_rules.h"
#include "diagram/diagram.h"
#include "ir/utf8.h"

#include <unicode/uchar.h>

namespace sorbak {

namespace {

constexpr std::string_view kObjectReplacement = "\xEF\xBF\xBC"; // U+FFFC

std::string_view default_alert_title(AlertType type) {
    switch (type) {
    case AlertType::note: return "Not";
    case AlertType::tip: return "İpucu";
    case AlertType::important: return "Önemli";
    case AlertType::warning: return "Uyarı";
    case AlertType::caution: return "Dikkat";
    }
    return "Not";
}

// The first word of a code block's info string, split at Unicode white space.
std::string_view first_word(std::string_view info) {
    size_t i = 0, start = std::string_view::npos;
    while (i < info.size()) {
        size_t at = i;
        char32_t c = static_cast<unsigned char>(info[i]) < 0x80
                         ? char32_t(static_cast<unsigned char>(info[i++]))
                         : next_code_point(info, i);
        bool space = c < 0x80 ? (c == ' ' || (c >= 0x09 && c <= 0x0D)) : u_isUWhiteSpace(UChar32(c));
        if (space && start != std::string_view::npos) return info.substr(start, at - start);
        if (!space && start == std::string_view::npos) start = at;
    }
    return start == std::string_view::npos ? std::string_view() : info.substr(start);
}

bool is_mermaid(std::string_view language) {
    constexpr std::string_view kName = "mermaid";
    if (language.size() != kName.size()) return false;
    for (size_t i = 0; i < kName.size(); ++i) {
        char c = language[i];
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        if (c != kName[i]) return false;
    }
    return true;
}

// Bytes of text plus one per line break below a paragraph: a paragraph heavier than this
// keeps its soft line breaks, so that huge single paragraphs still lay out in many lines.
constexpr uint64_t kLongParagraph = 10000;

uint64_t weigh(md::Node node) {
    uint64_t weight = 0;
    md::visit_descendants(node, [&](md::Node c) {
        switch (c.kind()) {
        case md::Kind::soft_break:
        case md::Kind::line_break: weight += 1; return false;
        case md::Kind::text:
        case md::Kind::code: weight += c.literal().size(); return false;
        default: return true;
        }
    });
    return weight;
}

} // namespace

Builder::Builder(size_t words_, Resolver resolver_, std::optional<std::string> diagram_cache_)
    : words(words_), resolver(std::move(resolver_)), diagram_cache(std::move(diagram_cache_)) {}

void Builder::push(std::string_view s) {
    if (s.empty()) return;
    text.append(s);
    utf16_pos += utf16_len(s);
}

void Builder::span(uint32_t start, SpanStyle style, uint32_t arg) {
    if (start < utf16_pos) spans.push_back(Span{style, start, utf16_pos - start, arg});
}

void Builder::link_span(uint32_t start, std::string target) {
    if (start >= utf16_pos) return;
    spans.push_back(Span{SpanStyle::link, start, utf16_pos - start, uint32_t(links.size())});
    links.push_back(std::move(target));
}

static bool counts_for_depth(const Container& c) {
    return c.kind == Container::Kind::quote || c.kind == Container::Kind::alert ||
           c.kind == Container::Kind::list;
}

void Builder::push_container(Container c) {
    if (counts_for_depth(c)) ++depth_containers;
    containers.push_back(std::move(c));
}

void Builder::pop_container() {
    if (counts_for_depth(containers.back())) --depth_containers;
    containers.pop_back();
}

uint16_t Builder::depth() const {
    return depth_containers == 0 ? 0 : uint16_t(std::min<uint32_t>(depth_containers - 1, 0xFFFF));
}

void Builder::finish(uint32_t start, ParaHead head) {
    push("\n");
    paras.push_back(Para{head, start, utf16_pos - start, depth()});
}

OpenPara Builder::open_para() {
    OpenPara p{utf16_pos, {ParaKind::body}};
    for (auto it = containers.rbegin(); it != containers.rend(); ++it) {
        Container& c = *it;
        switch (c.kind) {
        case Container::Kind::list: continue;
        case Container::Kind::quote: p.head.kind = ParaKind::quote; return p;
        case Container::Kind::alert:
            p.head = {ParaKind::alert, uint32_t(c.alert)};
            return p;
        case Container::Kind::item:
            if (c.used) {
                p.head.kind = ParaKind::itemContinuation;
                return p;
            }
            c.used = true;
            if (c.task_state == 2) {
                push(c.marker);
            } else {
                uint32_t box = utf16_pos;
                push(kObjectReplacement);
                span(box, SpanStyle::checkbox, c.task_state == 1 ? 1 : 0);
                push(" ");
            }
            p.head.kind = ParaKind::item;
            return p;
        case Container::Kind::footnote:
            p.head.kind = ParaKind::footnote;
            if (!c.used) {
                c.used = true;
                push("[" + c.marker + "] ");
            }
            return p;
        }
    }
    return p;
}

void Builder::emit_meta() {
    if (!meta_pending) return;
    meta_pending = false;
    meta_slot = MetaSlot{text.size(), utf16_pos, paras.size(), spans.size(), depth()};
}

void Builder::place_meta(std::string_view meta) {
    if (!meta_slot) return;
    const MetaSlot at = *meta_slot;
    meta_slot.reset();
    // The line, a muted span over it and its paragraph, as if written at the mark.
    const uint32_t shown = utf16_len(meta);
    const uint32_t shift = shown + 1; // and the "\n"
    for (size_t i = at.span; i < spans.size(); ++i) spans[i].start += shift;
    for (size_t i = at.para; i < paras.size(); ++i) paras[i].start += shift;
    for (Anchor& a : anchors)
        if (a.offset >= at.utf16) a.offset += shift;
    text.insert(at.byte, std::string(meta) + "\n");
    utf16_pos += shift;
    spans.insert(spans.begin() + std::ptrdiff_t(at.span), Span{SpanStyle::muted, at.utf16, shown});
    paras.insert(paras.begin() + std::ptrdiff_t(at.para),
                 Para{{ParaKind::meta}, at.utf16, shift, at.depth});
}

// Containers are walked with an explicit stack: a list nested ten thousand deep must not
// exhaust the thread's stack.
void Builder::block(md::Node root) {
    struct Frame {
        md::Node node;
        md::Node next_child;
    };
    std::vector<Frame> stack;
    if (enter_block(root)) stack.push_back({root, root.first_child()});
    while (!stack.empty()) {
        md::Node child = stack.back().next_child;
        if (child) {
            stack.back().next_child = child.next();
            if (enter_block(child)) stack.push_back({child, child.first_child()});
        } else {
            leave_block(stack.back().node);
            stack.pop_back();
        }
    }
}

bool Builder::enter_block(md::Node node) {
    switch (node.kind()) {
    case md::Kind::block_quote: push_container(Container(Container::Kind::quote)); return true;
    case md::Kind::alert: enter_alert(node); return true;
    case md::Kind::list: {
        Container list(Container::Kind::list);
        list.ordered = node.list_ordered();
        list.next_number = node.list_start();
        push_container(std::move(list));
        return true;
    }
    case md::Kind::item: enter_item(node); return true;
    case md::Kind::footnote_definition: enter_footnote(node); return true;
    case md::Kind::paragraph: paragraph(node); return false;
    case md::Kind::heading: heading(node); return false;
    case md::Kind::code_block: {
        std::string_view language = first_word(node.info());
        std::string_view code = node.literal();
        while (!code.empty() && code.back() == '\n') code.remove_suffix(1);
        if (is_mermaid(language))
            mermaid_block(language, code);
        else
            code_block(language, code);
        return false;
    }
    case md::Kind::html_block:
        html(node.literal(), true);
        if (html_para) {
            OpenPara p = *html_para;
            html_para.reset();
            finish(p.start, p.head);
        }
        return false;
    case md::Kind::thematic_break: finish(utf16_pos, {ParaKind::rule}); return false;
    case md::Kind::table: table(node); return false;
    default: return true; // the document and kinds we do not know: their children
    }
}

void Builder::leave_block(md::Node node) {
    switch (node.kind()) {
    case md::Kind::item:
        // An item with no paragraph of its own (empty, or only a heading or code) still
        // shows its marker on a line of its own.
        if (!containers.back().used) {
            OpenPara p = open_para();
            finish(p.start, p.head);
        }
        pop_container();
        return;
    case md::Kind::block_quote:
    case md::Kind::alert:
    case md::Kind::list:
    case md::Kind::footnote_definition: pop_container(); return;
    default: return;
    }
}

void Builder::enter_alert(md::Node node) {
    Container c(Container::Kind::alert);
    c.alert = node.alert_type();
    push_container(std::move(c));
    std::string_view title = node.alert_title();
    if (title.empty()) title = default_alert_title(node.alert_type());
    OpenPara p = open_para();
    push(title);
    span(p.start, SpanStyle::strong);
    finish(p.start, p.head);
}

void Builder::enter_item(md::Node node) {
    Container item(Container::Kind::item);
    Container* list = containers.empty() ? nullptr : &containers.back();
    if (list && list->kind == Container::Kind::list && list->ordered) {
        item.marker = std::to_string(list->next_number) + ". ";
        ++list->next_number;
    } else {
        item.marker = "\xE2\x80\xA2 "; // "• "
    }
    item.task_state = node.task_state();
    push_container(std::move(item));
}

void Builder::paragraph(md::Node node) {
    OpenPara p = open_para();
    soft_break_newline = weigh(node) > kLongParagraph;
    inlines(node);
    soft_break_newline = false;
    finish(p.start, p.head);
}

void Builder::heading(md::Node node) {
    uint32_t p = utf16_pos;
    size_t b = text.size();
    inlines(node);
    std::string s = slug(std::string_view(text).substr(b));
    uint32_t& count = slug_counts[s];
    std::string name = count == 0 ? s : s + "-" + std::to_string(count);
    ++count;
    anchors.push_back({std::move(name), p});
    int level = node.heading_level();
    finish(p, {ParaKind::heading, uint32_t(level)});
    if (level == 1) emit_meta();
}

void Builder::mermaid_block(std::string_view language, std::string_view code) {
    if (!diagram::parses(code)) {
        code_block(language, code);
        uint32_t p = utf16_pos;
        push("şema çizilemedi");
        span(p, SpanStyle::muted);
        finish(p, {ParaKind::body});
        return;
    }
    Image image;
    if (auto hit = diagram::cached(code, diagram_cache)) {
        image.form = Image::Form::svg;
        image.light = std::move(hit->light);
        image.dark = std::move(hit->dark);
        image.width = hit->width;
        image.height = hit->height;
    } else {
        image.form = Image::Form::pendingDiagram;
        image.code = std::string(code);
    }
    images.push_back(std::move(image));
    uint32_t p = utf16_pos;
    push(kObjectReplacement);
    span(p, SpanStyle::attachment, uint32_t(images.size() - 1));
    finish(p, {ParaKind::diagram});
}

void Builder::enter_footnote(md::Node node) {
    std::string name(node.footnote_name());
    Container c(Container::Kind::footnote);
    auto number = footnote_numbers.find(name);
    c.marker = number != footnote_numbers.end() ? std::to_string(number->second) : name;
    anchors.push_back({"fn-" + name, utf16_pos});
    push_container(std::move(c));
}

void Builder::table(md::Node node) {
    const uint32_t t = uint32_t(tables.size());
    const uint32_t columns = node.table_columns();
    uint32_t rows = 0;
    for (md::Node row : md::children(node))
        if (row.kind() == md::Kind::table_row) ++rows;
    tables.push_back({columns, rows});
    uint32_t r = 0;
    for (md::Node row : md::children(node)) {
        if (row.kind() != md::Kind::table_row) continue;
        const bool header = row.row_is_header();
        uint32_t col = 0;
        for (md::Node cell : md::children(row)) {
            uint32_t p = utf16_pos;
            inlines(cell);
            ParaHead head{ParaKind::tableCell};
            head.cell = {t, r, col, node.table_alignment(col), header};
            finish(p, head);
            ++col;
        }
        ++r;
    }
}

Document Builder::take() {
    Document doc;
    doc.text = std::move(text);
    doc.spans = std::move(spans);
    doc.paras = std::move(paras);
    doc.tables = std::move(tables);
    doc.images = std::move(images);
    doc.anchors = std::move(anchors);
    doc.links = std::move(links);
    doc.words = words;
    return doc;
}

} // namespace sorbak
