#include "build/text_rules.h"

#include "ir/simd.h"
#include "ir/utf8.h"

#include <algorithm>
#include <array>
#include <cstring>

#include <unicode/uchar.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace sorbak {

namespace {

// What a byte tells the word counter: solid (0), blank (1: " " and \t..\r), or the first
// byte of a character that may be white space beyond ASCII (2: all of those start with C2,
// E1, E2 or E3). Continuation bytes count as solid: they follow a solid first byte.
constexpr std::array<uint8_t, 256> kByteKinds = [] {
    std::array<uint8_t, 256> kinds{};
    kinds[' '] = 1;
    for (int b = 0x09; b <= 0x0D; ++b) kinds[size_t(b)] = 1;
    for (int b : {0xC2, 0xE1, 0xE2, 0xE3}) kinds[size_t(b)] = 2;
    return kinds;
}();

} // namespace

size_t count_words(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    size_t words = 0;
    bool in_word = false;
    size_t i = 0;
#if SORBAK_HAVE_SSE2
    const __m128i ones = _mm_set1_epi8(-1), space = _mm_set1_epi8(' ');
    const __m128i tab = _mm_set1_epi8('\t'), four = _mm_set1_epi8(4);
    const __m128i wide[] = {_mm_set1_epi8(char(0xC2)), _mm_set1_epi8(char(0xE1)),
                            _mm_set1_epi8(char(0xE2)), _mm_set1_epi8(char(0xE3))};
#endif
    while (i < n) {
#if SORBAK_HAVE_SSE2
        // Sixteen bytes at a time: a word starts at every non-blank byte whose predecessor is
        // blank. Bytes of characters beyond ASCII are never blank unless they start with C2,
        // E1, E2 or E3; a window holding one of those is read character by character below.
        __m128i solid_before = in_word ? ones : _mm_setzero_si128(); // its last lane counts
        __m128i starts = _mm_setzero_si128();
        int rounds = 0;
        const size_t first = i;
        while (i < n) {
            // The last bytes are copied into a window padded with blanks, which start no
            // word, so that short texts (most text nodes) take the vector path too.
            __m128i v;
            size_t step = 16;
            if (i + 16 <= n) {
                v = load16(p + i);
            } else {
                step = n - i;
                unsigned char padded[16];
                std::memset(padded, ' ', sizeof padded);
                std::memcpy(padded, p + i, step);
                v = load16(padded);
            }
            if (_mm_movemask_epi8(v) != 0) {
                __m128i hit = _mm_cmpeq_epi8(v, wide[0]);
                for (int k = 1; k < 4; ++k) hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, wide[k]));
                if (_mm_movemask_epi8(hit) != 0) break;
            }
            // Blank: " ", or \t..\r (the byte minus 9, unsigned, at most 4).
            const __m128i from_tab = _mm_sub_epi8(v, tab);
            const __m128i blank =
                _mm_or_si128(_mm_cmpeq_epi8(v, space),
                             _mm_cmpeq_epi8(_mm_min_epu8(from_tab, four), from_tab));
            const __m128i solid = _mm_andnot_si128(blank, ones);
            const __m128i before =
                _mm_or_si128(_mm_slli_si128(solid, 1), _mm_srli_si128(solid_before, 15));
            starts = _mm_sub_epi8(starts, _mm_andnot_si128(before, solid));
            solid_before = solid;
            i += step;
            if (++rounds == 255) { // a lane would overflow next
                words += lane_sum(starts);
                starts = _mm_setzero_si128();
                rounds = 0;
            }
        }
        words += lane_sum(starts);
        if (i > first) in_word = (_mm_movemask_epi8(solid_before) & 0x8000) != 0;
        // Character by character through the window that stopped the loop.
        const size_t stop = std::min(n, i + 16);
#else
        const size_t stop = n; // character by character throughout
#endif
        while (i < stop) {
            const uint8_t kind = kByteKinds[p[i]];
            bool blank = kind == 1;
            if (kind == 2)
                blank = u_isUWhiteSpace(UChar32(next_code_point(text, i)));
            else
                ++i;
            words += size_t(!blank && !in_word);
            in_word = !blank;
        }
    }
    return words;
}

std::string slug(std::string_view heading_text) {
    // Full lower-casing (one character may become several, as "İ" does).
    icu::UnicodeString lower =
        icu::UnicodeString::fromUTF8(icu::StringPiece(heading_text.data(), int32_t(heading_text.size())));
    lower.toLower(icu::Locale::getRoot());
    std::string out;
    out.reserve(heading_text.size());
    for (int32_t i = 0; i < lower.length();) {
        UChar32 c = lower.char32At(i);
        i += U16_LENGTH(c);
        if (c == ' ') {
            out += '-';
        } else if (c == '-' || c == '_' || u_hasBinaryProperty(c, UCHAR_ALPHABETIC) ||
                   u_getIntPropertyValue(c, UCHAR_NUMERIC_TYPE) != U_NT_NONE) {
            append_utf8(out, char32_t(c));
        }
    }
    return out;
}

} // namespace sorbak
