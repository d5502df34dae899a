// UTF-8 helpers shared by every builder.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace sorbak {

// UTF-16 length of long UTF-8 text, sixteen bytes at a time (see utf16_len).
uint32_t utf16_len_long(std::string_view s);

// UTF-16 length of a UTF-8 string: 1 per code point below U+10000, 2 for the others.
// Continuation bytes add nothing, and every 4-byte lead adds 2, so valid UTF-8 is counted
// without decoding. Most strings measured are a few bytes long; plain text runs to megabytes.
inline uint32_t utf16_len(std::string_view s) {
    if (s.size() >= 16) return utf16_len_long(s);
    uint32_t n = 0;
    for (char ch : s) {
        auto c = static_cast<unsigned char>(ch);
        n += uint32_t((c & 0xC0) != 0x80) + uint32_t(c >= 0xF0);
    }
    return n;
}

// Appends code point cp as UTF-8 (cp must be a scalar value).
void append_utf8(std::string& out, char32_t cp);

// Decodes one code point at s[i]; advances i. Invalid or truncated sequences yield U+FFFD and
// advance by the maximal ill-formed subpart (one or more bytes), as the Unicode standard
// recommends.
char32_t next_code_point(std::string_view s, size_t& i);

// s with every invalid UTF-8 sequence replaced by U+FFFD. Valid input is returned unchanged.
std::string utf8_repair(std::string_view s);

bool is_valid_utf8(std::string_view s);

} // namespace sorbak
