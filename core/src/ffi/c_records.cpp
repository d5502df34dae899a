#include "ffi/c_records.h"

#include "ffi/one_block.h"
#include "ir/utf8.h"

#include <vector>

namespace sorbak::ffi {

std::string c_string(std::string_view s) {
    std::string out;
    out.reserve(s.size() + 1);
    for (char c : s) {
        if (c == '\0')
            out += "\xEF\xBF\xBD";
        else
            out += c;
    }
    return out;
}

uint32_t pack_cell(const CellPos& cell) {
    uint32_t row = cell.row & 0xFFFF;
    uint32_t column = cell.column < 4096 ? cell.column : 4095;
    return row << 16 | column << 4 | uint32_t(cell.alignment & 0x7) << 1 | (cell.header ? 1 : 0);
}

SorbakDocument* to_c(const Document& doc) {
    // Every string the records point to, NUL-safe, in placing order.
    std::vector<std::string> paths(doc.images.size());
    for (size_t i = 0; i < doc.images.size(); ++i)
        if (doc.images[i].form == Image::Form::file) paths[i] = c_string(doc.images[i].path);
    std::vector<std::string> anchor_names(doc.anchors.size());
    for (size_t i = 0; i < doc.anchors.size(); ++i) anchor_names[i] = c_string(doc.anchors[i].name);
    std::vector<std::string> links(doc.links.size());
    for (size_t i = 0; i < doc.links.size(); ++i) links[i] = c_string(doc.links[i]);

    OneBlock block;
    auto layout = [&](bool placing) -> SorbakDocument* {
        SorbakDocument* head = nullptr;
        SorbakSpan* spans = nullptr;
        SorbakPara* paras = nullptr;
        SorbakTable* tables = nullptr;
        SorbakImage* images = nullptr;
        SorbakAnchor* anchors = nullptr;
        const char** link_ptrs = nullptr;
        if (!placing) {
            block.reserve<SorbakDocument>();
            block.reserve<SorbakSpan>(doc.spans.size());
            block.reserve<SorbakPara>(doc.paras.size());
            block.reserve<SorbakTable>(doc.tables.size());
            block.reserve<SorbakImage>(doc.images.size());
            block.reserve<SorbakAnchor>(doc.anchors.size());
            block.reserve<const char*>(links.size());
            block.reserve_bytes(doc.text.size());
            for (size_t i = 0; i < doc.images.size(); ++i) {
                const Image& im = doc.images[i];
                block.reserve_bytes(paths[i].size() + 1);
                block.reserve_bytes(im.light.size() + im.dark.size() + im.code.size());
            }
            for (const std::string& s : anchor_names) block.reserve_bytes(s.size() + 1);
            for (const std::string& s : links) block.reserve_bytes(s.size() + 1);
            return nullptr;
        }
        block.allocate();
        head = block.place<SorbakDocument>();
        spans = block.place<SorbakSpan>(doc.spans.size());
        paras = block.place<SorbakPara>(doc.paras.size());
        tables = block.place<SorbakTable>(doc.tables.size());
        images = block.place<SorbakImage>(doc.images.size());
        anchors = block.place<SorbakAnchor>(doc.anchors.size());
        link_ptrs = block.place<const char*>(links.size());

        head->text = block.place_bytes(doc.text);
        head->text_len = doc.text.size();

        for (size_t i = 0; i < doc.spans.size(); ++i) {
            const Span& s = doc.spans[i];
            spans[i] = {s.start, s.len, uint16_t(s.style), s.arg};
        }
        for (size_t i = 0; i < doc.paras.size(); ++i) {
            const Para& p = doc.paras[i];
            SorbakPara& c = paras[i];
            c = {p.start, p.len, uint16_t(p.head.kind), p.depth, 0, 0};
            switch (p.head.kind) {
            case ParaKind::heading:
            case ParaKind::alert: c.arg = p.head.arg; break;
            case ParaKind::tableCell:
                c.arg = p.head.cell.table;
                c.arg2 = pack_cell(p.head.cell);
                break;
            default: break;
            }
        }
        for (size_t i = 0; i < doc.tables.size(); ++i)
            tables[i] = {doc.tables[i].columns, doc.tables[i].rows};
        for (size_t i = 0; i < doc.images.size(); ++i) {
            const Image& im = doc.images[i];
            SorbakImage& c = images[i];
            c.width = im.width;
            c.height = im.height;
            switch (im.form) {
            case Image::Form::file:
                c.path = block.place_bytes(std::string_view(paths[i].c_str(), paths[i].size() + 1));
                break;
            case Image::Form::svg:
                c.light = reinterpret_cast<const uint8_t*>(block.place_bytes(im.light));
                c.light_len = im.light.size();
                c.dark = reinterpret_cast<const uint8_t*>(block.place_bytes(im.dark));
                c.dark_len = im.dark.size();
                break;
            case Image::Form::pendingDiagram:
                c.code = block.place_bytes(im.code);
                c.code_len = im.code.size();
                break;
            }
        }
        for (size_t i = 0; i < doc.anchors.size(); ++i) {
            const std::string& n = anchor_names[i];
            anchors[i].name = block.place_bytes(std::string_view(n.c_str(), n.size() + 1));
            anchors[i].offset = doc.anchors[i].offset;
        }
        for (size_t i = 0; i < links.size(); ++i)
            link_ptrs[i] = block.place_bytes(std::string_view(links[i].c_str(), links[i].size() + 1));

        head->spans = spans;
        head->span_count = doc.spans.size();
        head->paras = paras;
        head->para_count = doc.paras.size();
        head->tables = tables;
        head->table_count = doc.tables.size();
        head->images = images;
        head->image_count = doc.images.size();
        head->anchors = anchors;
        head->anchor_count = doc.anchors.size();
        head->links = link_ptrs;
        head->link_count = links.size();
        head->words = doc.words;
        head->raw = doc.raw ? 1 : 0;
        return head;
    };
    layout(false);
    return layout(true);
}

SorbakDiagram* to_c(const diagram::Pair& pair) {
    OneBlock block;
    block.reserve<SorbakDiagram>();
    block.reserve_bytes(pair.light.size() + pair.dark.size());
    block.allocate();
    SorbakDiagram* d = block.place<SorbakDiagram>();
    d->light = reinterpret_cast<const uint8_t*>(block.place_bytes(pair.light));
    d->light_len = pair.light.size();
    d->dark = reinterpret_cast<const uint8_t*>(block.place_bytes(pair.dark));
    d->dark_len = pair.dark.size();
    d->width = pair.width;
    d->height = pair.height;
    return d;
}

} // namespace sorbak::ffi
