#include "decode/decode.h"

#include "ir/utf8.h"

namespace sorbak {

std::string utf16(std::string_view bytes, bool big_endian) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 2);
    const size_t units = bytes.size() / 2;
    auto unit = [&](size_t k) -> char16_t {
        auto a = static_cast<unsigned char>(bytes[2 * k]);
        auto b = static_cast<unsigned char>(bytes[2 * k + 1]);
        return big_endian ? char16_t(a << 8 | b) : char16_t(b << 8 | a);
    };
    for (size_t k = 0; k < units; ++k) {
        char16_t u = unit(k);
        if (u >= 0xD800 && u <= 0xDBFF) {
            if (k + 1 < units) {
                char16_t v = unit(k + 1);
                if (v >= 0xDC00 && v <= 0xDFFF) {
                    append_utf8(out, 0x10000 + ((char32_t(u) - 0xD800) << 10) + (v - 0xDC00));
                    ++k;
                    continue;
                }
            }
            append_utf8(out, 0xFFFD); // the next unit is decoded on its own
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            append_utf8(out, 0xFFFD);
        } else {
            append_utf8(out, u);
        }
    }
    return out;
}

std::string decode_bytes(std::string_view bytes) {
    if (bytes.starts_with("\xEF\xBB\xBF")) return utf8_repair(bytes.substr(3));
    if (bytes.starts_with("\xFE\xFF")) return utf16(bytes.substr(2), true);
    if (bytes.starts_with("\xFF\xFE")) return utf16(bytes.substr(2), false);
    return utf8_repair(bytes);
}

SourceText::SourceText(std::string_view bytes) {
    const bool marked = bytes.starts_with("\xEF\xBB\xBF") || bytes.starts_with("\xFE\xFF") ||
                        bytes.starts_with("\xFF\xFE");
    if (!marked && bytes.find('\r') == std::string_view::npos && is_valid_utf8(bytes))
        borrowed_ = bytes;
    else
        owned_ = normalize_line_endings(decode_bytes(bytes));
}

std::string normalize_line_endings(std::string text) {
    size_t first = text.find('\r');
    if (first == std::string::npos) return text;
    size_t w = first;
    for (size_t r = first; r < text.size(); ++r) {
        char c = text[r];
        if (c == '\r') {
            text[w++] = '\n';
            if (r + 1 < text.size() && text[r + 1] == '\n') ++r;
        } else {
            text[w++] = c;
        }
    }
    text.resize(w);
    return text;
}

} // namespace sorbak
