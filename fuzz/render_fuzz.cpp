// The whole render from any bytes: it must not crash, and the document it gives must hold
// valid UTF-8 and records inside its text.
#include "sorbak.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

bool valid_utf8(std::string_view s) {
    for (size_t i = 0; i < s.size();) {
        const auto c = uint8_t(s[i]);
        // The lead byte gives the sequence length: 0xE2 >> 4 is 14, so three bytes; a stray
        // continuation byte such as 0x80 gives 0 and fails.
        size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (n == 0 || i + n > s.size()) return false;
        for (size_t k = 1; k < n; ++k)
            if ((uint8_t(s[i + k]) & 0xC0) != 0x80) return false;
        i += n;
    }
    return true;
}

size_t utf16_length(std::string_view s) {
    size_t n = 0;
    for (unsigned char c : s) {
        // Every byte that is not a continuation starts one code point, and lead bytes of 0xF0 and
        // up add a second unit for the surrogate pair: "é" counts 1, U+1F600 counts 2.
        if ((c & 0xC0) != 0x80) ++n;
        if (c >= 0xF0) ++n;
    }
    return n;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SorbakDocument* doc = sorbak_render(data, size, "/nonexistent/fuzz.md", nullptr);
    if (!doc) std::abort();
    const std::string_view text(doc->text, doc->text_len);
    if (!valid_utf8(text)) std::abort();
    const size_t units = utf16_length(text);
    // Paragraph and span offsets are in UTF-16 units, so they are checked against units, not the
    // byte size.
    for (size_t i = 0; i < doc->para_count; ++i)
        if (size_t(doc->paras[i].start) + doc->paras[i].len > units) std::abort();
    for (size_t i = 0; i < doc->span_count; ++i)
        if (doc->spans[i].len == 0 || size_t(doc->spans[i].start) + doc->spans[i].len > units)
            std::abort();
    sorbak_free(doc);
    return 0;
}
