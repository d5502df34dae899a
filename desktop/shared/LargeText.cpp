#include "LargeText.h"

#include <cstdint>

#include <emmintrin.h>
#include <sys/mman.h>

namespace {

constexpr qsizetype hugePage = 2 * 1024 * 1024;

void adviseHugePages(void* p, size_t bytes) {
    const auto start = reinterpret_cast<uintptr_t>(p);
    const uintptr_t first = (start + hugePage - 1) & ~uintptr_t(hugePage - 1);
    const uintptr_t end = (start + bytes) & ~uintptr_t(hugePage - 1);
    if (end > first) madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
}

bool continuation(unsigned char b) {
    return (b & 0xC0) == 0x80;
}

// Decodes well-formed UTF-8 into out, which has room for as many units as there are bytes.
// Returns the number of units written, or -1 at the first ill-formed sequence.
qsizetype convert(const unsigned char* p, qsizetype length, char16_t* out) {
    const __m128i zero = _mm_setzero_si128();
    qsizetype i = 0, o = 0;
    while (i < length) {
        // Sixteen ASCII bytes at a time, widened to sixteen units. The stores may run past
        // the ASCII prefix, but never past the room: o <= i, and i + 16 <= length.
        while (i + 16 <= length) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + o), _mm_unpacklo_epi8(bytes, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + o + 8),
                             _mm_unpackhi_epi8(bytes, zero));
            const int high = _mm_movemask_epi8(bytes);
            if (high == 0) {
                i += 16;
                o += 16;
                continue;
            }
            const int ascii = __builtin_ctz(unsigned(high));
            i += ascii;
            o += ascii;
            break;
        }
        if (i >= length) break;
        const unsigned char c = p[i];
        if (c < 0x80) {
            out[o++] = c;
            ++i;
        } else if (c >= 0xC2 && c <= 0xDF) {
            if (i + 1 >= length || !continuation(p[i + 1])) return -1;
            out[o++] = char16_t((c & 0x1F) << 6 | (p[i + 1] & 0x3F));
            i += 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            if (i + 2 >= length) return -1;
            const unsigned char lo = c == 0xE0 ? 0xA0 : 0x80, hi = c == 0xED ? 0x9F : 0xBF;
            if (p[i + 1] < lo || p[i + 1] > hi || !continuation(p[i + 2])) return -1;
            out[o++] = char16_t((c & 0x0F) << 12 | (p[i + 1] & 0x3F) << 6 | (p[i + 2] & 0x3F));
            i += 3;
        } else if (c >= 0xF0 && c <= 0xF4) {
            if (i + 3 >= length) return -1;
            const unsigned char lo = c == 0xF0 ? 0x90 : 0x80, hi = c == 0xF4 ? 0x8F : 0xBF;
            if (p[i + 1] < lo || p[i + 1] > hi || !continuation(p[i + 2]) ||
                !continuation(p[i + 3]))
                return -1;
            const char32_t cp = char32_t(c & 0x07) << 18 | char32_t(p[i + 1] & 0x3F) << 12 |
                                char32_t(p[i + 2] & 0x3F) << 6 | char32_t(p[i + 3] & 0x3F);
            out[o++] = char16_t(0xD800 + ((cp - 0x10000) >> 10));
            out[o++] = char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF));
            i += 4;
        } else {
            return -1;
        }
    }
    return o;
}

} // namespace

namespace LargeText {

QString fromUtf8(const char* data, size_t length) {
    if (!data || length == 0) return {};
    const auto bytes = qsizetype(length);
    if (bytes < 2 * hugePage) return QString::fromUtf8(data, bytes);
    QString text(bytes, Qt::Uninitialized); // a unit per byte at most
    adviseHugePages(text.data(), size_t(bytes) * sizeof(QChar));
    const qsizetype units = convert(reinterpret_cast<const unsigned char*>(data), bytes,
                                    reinterpret_cast<char16_t*>(text.data()));
    if (units < 0) return QString::fromUtf8(data, bytes); // the core never sends such text
    text.truncate(units);
    return text;
}

} // namespace LargeText
