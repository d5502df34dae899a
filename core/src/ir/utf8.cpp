#include "ir/utf8.h"

#include "ir/simd.h"

#include <cstring>

namespace sorbak {

void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

char32_t next_code_point(std::string_view s, size_t& i) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char c = byte(i);
    if (c < 0x80) {
        ++i;
        return c;
    }
    int need;
    char32_t cp;
    unsigned char lo = 0x80, hi = 0xBF; // allowed range of the second byte
    if (c >= 0xC2 && c <= 0xDF) {
        need = 1;
        cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        need = 2;
        cp = c & 0x0F;
        if (c == 0xE0) lo = 0xA0;      // no overlong forms
        if (c == 0xED) hi = 0x9F;      // no surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
        need = 3;
        cp = c & 0x07;
        if (c == 0xF0) lo = 0x90;      // no overlong forms
        if (c == 0xF4) hi = 0x8F;      // nothing above U+10FFFF
    } else {
        ++i;
        return 0xFFFD;
    }
    size_t k = i + 1;
    for (int n = 0; n < need; ++n, ++k) {
        if (k >= s.size()) {
            i = k;
            return 0xFFFD;
        }
        unsigned char b = byte(k);
        unsigned char min = n == 0 ? lo : 0x80, max = n == 0 ? hi : 0xBF;
        if (b < min || b > max) {
            i = k; // the maximal ill-formed subpart ends before b
            return 0xFFFD;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    i = k;
    return cp;
}

namespace {

// The length of the well-formed sequence that starts with the non-ASCII byte at p[0], or 0
// when it is ill-formed or cut short. The same rules as next_code_point, without decoding.
size_t sequence_length(const unsigned char* p, size_t available) {
    const auto continuation = [](unsigned char b) { return (b & 0xC0) == 0x80; };
    const unsigned char c = p[0];
    if (c >= 0xC2 && c <= 0xDF) return available >= 2 && continuation(p[1]) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        if (available < 3) return 0;
        const unsigned char lo = c == 0xE0 ? 0xA0 : 0x80, hi = c == 0xED ? 0x9F : 0xBF;
        return p[1] >= lo && p[1] <= hi && continuation(p[2]) ? 3 : 0;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        if (available < 4) return 0;
        const unsigned char lo = c == 0xF0 ? 0x90 : 0x80, hi = c == 0xF4 ? 0x8F : 0xBF;
        return p[1] >= lo && p[1] <= hi && continuation(p[2]) && continuation(p[3]) ? 4 : 0;
    }
    return 0;
}

} // namespace

bool is_valid_utf8(std::string_view s) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const size_t n = s.size();
    size_t i = 0;
    while (i < n) {
#if SORBAK_HAVE_SSE2
        // Sixteen ASCII bytes at a time (most Markdown is ASCII), up to the next byte that
        // starts a longer character.
        while (i + 16 <= n) {
            const int high = _mm_movemask_epi8(load16(p + i));
            if (high == 0) {
                i += 16;
                continue;
            }
            i += size_t(__builtin_ctz(unsigned(high)));
            break;
        }
#endif
        if (i >= n) break;
        if (p[i] < 0x80) {
            ++i;
            continue;
        }
        const size_t length = sequence_length(p + i, n - i);
        if (length == 0) return false;
        i += length;
    }
    return true;
}

uint32_t utf16_len_long(std::string_view s) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const size_t n = s.size();
    // Every byte counts one unit, minus continuation bytes (10xxxxxx), plus one for each
    // 4-byte lead (11110xxx and up).
    size_t units = 0, i = 0;
#if SORBAK_HAVE_SSE2
    // Sixteen bytes at a time; per-lane counters are summed before they can overflow.
    const __m128i top_two = _mm_set1_epi8(char(0xC0)), top_one = _mm_set1_epi8(char(0x80));
    const __m128i four_lead = _mm_set1_epi8(char(0xF0));
    while (i + 16 <= n) {
        const size_t start = i;
        __m128i continuations = _mm_setzero_si128(), fours = _mm_setzero_si128();
        for (int round = 0; round < 255 && i + 16 <= n; ++round, i += 16) {
            const __m128i v = load16(p + i);
            continuations = _mm_sub_epi8(
                continuations, _mm_cmpeq_epi8(_mm_and_si128(v, top_two), top_one));
            fours = _mm_sub_epi8(fours, _mm_cmpeq_epi8(_mm_max_epu8(v, four_lead), v));
        }
        units += (i - start) - lane_sum(continuations) + lane_sum(fours);
    }
#endif
    for (; i < n; ++i) units += size_t((p[i] & 0xC0) != 0x80) + size_t(p[i] >= 0xF0);
    return uint32_t(units);
}

std::string utf8_repair(std::string_view s) {
    if (is_valid_utf8(s)) return std::string(s);
    std::string out;
    out.reserve(s.size() + 16);
    size_t i = 0;
    while (i < s.size()) {
        size_t start = i;
        char32_t cp = next_code_point(s, i);
        if (cp == 0xFFFD)
            out += "\xEF\xBF\xBD";
        else
            out.append(s.substr(start, i - start));
    }
    return out;
}

} // namespace sorbak
