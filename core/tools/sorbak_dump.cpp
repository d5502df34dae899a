// sorbak-dump FILE [--cache DIR]: prints what the core makes of a Markdown file, as JSON.
// The records are read through the C interface, exactly as the viewer receives them.
#include "sorbak.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace {

const char* const kParaKinds[] = {"body",    "heading",   "meta",        "code",    "quote",
                                  "alert",   "item",      "itemContinuation", "rule", "tableCell",
                                  "frontMatter", "diagram", "summary",   "notice",  "footnote"};
const char* const kSpanStyles[] = {"?",         "strong",      "emphasis",   "strikethrough",
                                   "code",      "keyboard",    "superscript", "subscript",
                                   "link",      "token",       "muted",      "unresolvedLink",
                                   "imageAlt",  "footnoteRef", "checkbox",   "attachment"};

std::string json(std::string_view s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        default:
            if (c < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out += buf;
            } else {
                out += char(c);
            }
        }
    }
    return out + "\"";
}

// The document's text, sliced by UTF-16 offsets as the records count them. The byte offset of
// every UTF-16 offset is worked out once: a large document has hundreds of thousands of records.
class TextSlicer {
public:
    explicit TextSlicer(std::string_view text) : text_(text) {
        for (size_t i = 0; i < text.size();) {
            const auto c = static_cast<unsigned char>(text[i]);
            const size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
            byte_at_.push_back(i);
            if (n == 4) byte_at_.push_back(kInsidePair); // the second unit of a surrogate pair
            i += n;
        }
        byte_at_.push_back(text.size());
    }

    // The bytes between two UTF-16 offsets. A start inside a surrogate pair or past the end
    // gives nothing; an end there runs to the end of the text.
    std::string operator()(uint32_t start, uint32_t len) const {
        const size_t b = start < byte_at_.size() ? byte_at_[start] : kInsidePair;
        if (b == kInsidePair) return {};
        const size_t end = size_t(start) + len;
        const size_t e = end < byte_at_.size() ? byte_at_[end] : kInsidePair;
        return std::string(e == kInsidePair ? text_.substr(b) : text_.substr(b, e - b));
    }

private:
    static constexpr size_t kInsidePair = size_t(-1);
    std::string_view text_;
    std::vector<size_t> byte_at_;
};

} // namespace

int main(int argc, char** argv) {
    std::string file;
    const char* cache = nullptr;
    for (int i = 1; i < argc; ++i) {
        std::string_view a = argv[i];
        if (a == "--cache" && i + 1 < argc)
            cache = argv[++i];
        else if (file.empty())
            file = a;
        else {
            file.clear();
            break;
        }
    }
    if (file.empty()) {
        std::cerr << "usage: sorbak-dump FILE [--cache DIR]\n";
        return 2;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        std::cerr << "sorbak-dump: cannot read " << file << "\n";
        return 1;
    }
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    static const uint8_t empty = 0;
    const uint8_t* data = bytes.empty() ? &empty : reinterpret_cast<const uint8_t*>(bytes.data());
    SorbakDocument* d = sorbak_render(data, bytes.size(), file.c_str(), cache);

    const TextSlicer slice(std::string_view(d->text, d->text_len));
    std::string out = "{\n  \"text\": " + json(std::string_view(d->text, d->text_len)) + ",\n";
    out += "  \"words\": " + std::to_string(d->words) + ",\n";
    out += "  \"raw\": " + std::string(d->raw ? "true" : "false") + ",\n";
    out += "  \"paragraphs\": [";
    for (size_t i = 0; i < d->para_count; ++i) {
        const SorbakPara& p = d->paras[i];
        out += i ? ",\n    " : "\n    ";
        out += "{\"kind\": \"" + std::string(p.kind < 15 ? kParaKinds[p.kind] : "?") + "\", ";
        out += "\"start\": " + std::to_string(p.start) + ", \"len\": " + std::to_string(p.len) +
               ", \"depth\": " + std::to_string(p.depth);
        if (p.kind == 9) {
            out += ", \"table\": " + std::to_string(p.arg) + ", \"row\": " + std::to_string(p.arg2 >> 16) +
                   ", \"column\": " + std::to_string((p.arg2 >> 4) & 0xFFF) +
                   ", \"alignment\": " + std::to_string((p.arg2 >> 1) & 0x7) +
                   ", \"header\": " + ((p.arg2 & 1) ? "true" : "false");
        } else if (p.arg || p.arg2) {
            out += ", \"arg\": " + std::to_string(p.arg);
        }
        out += ", \"text\": " + json(slice(p.start, p.len)) + "}";
    }
    out += d->para_count ? "\n  ],\n" : "],\n";
    out += "  \"spans\": [";
    for (size_t i = 0; i < d->span_count; ++i) {
        const SorbakSpan& s = d->spans[i];
        out += i ? ",\n    " : "\n    ";
        out += "{\"style\": \"" + std::string(s.style < 16 ? kSpanStyles[s.style] : "?") + "\", ";
        out += "\"start\": " + std::to_string(s.start) + ", \"len\": " + std::to_string(s.len);
        if (s.style == 8 && s.arg < d->link_count)
            out += ", \"target\": " + json(d->links[s.arg]);
        else if (s.arg)
            out += ", \"arg\": " + std::to_string(s.arg);
        out += ", \"text\": " + json(slice(s.start, s.len)) + "}";
    }
    out += d->span_count ? "\n  ],\n" : "],\n";
    out += "  \"tables\": [";
    for (size_t i = 0; i < d->table_count; ++i)
        out += (i ? ", " : "") + std::string("{\"columns\": ") + std::to_string(d->tables[i].columns) +
               ", \"rows\": " + std::to_string(d->tables[i].rows) + "}";
    out += "],\n  \"images\": [";
    for (size_t i = 0; i < d->image_count; ++i) {
        const SorbakImage& im = d->images[i];
        out += i ? ",\n    " : "\n    ";
        if (im.path)
            out += "{\"file\": " + json(im.path);
        else if (im.code)
            out += "{\"pendingDiagram\": " + json(std::string_view(im.code, im.code_len));
        else
            out += "{\"svg\": {\"light_bytes\": " + std::to_string(im.light_len) +
                   ", \"dark_bytes\": " + std::to_string(im.dark_len) + "}";
        out += ", \"width\": " + std::to_string(im.width) + ", \"height\": " + std::to_string(im.height) + "}";
    }
    out += d->image_count ? "\n  ],\n" : "],\n";
    out += "  \"anchors\": [";
    for (size_t i = 0; i < d->anchor_count; ++i)
        out += (i ? ", " : "") + std::string("{\"name\": ") + json(d->anchors[i].name) +
               ", \"offset\": " + std::to_string(d->anchors[i].offset) + "}";
    out += "],\n  \"links\": [";
    for (size_t i = 0; i < d->link_count; ++i) out += (i ? ", " : "") + json(d->links[i]);
    out += "]\n}\n";
    sorbak_free(d);
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
}
