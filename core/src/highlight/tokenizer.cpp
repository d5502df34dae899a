// The tokenizer: one left-to-right pass over the code's characters. At each position the first
// rule that applies wins: line comment, block comment, string, number, word, anything else.
// Nothing is remembered between tokens except the position.
//
// Positions are byte indices into the UTF-8 code, always at the start of a character, and are
// turned into UTF-16 offsets only where a token starts or ends. Every marker, quote and escape the
// rules look for is ASCII, and an ASCII byte never occurs inside a multi-byte character, so
// comments and strings are scanned byte by byte; only words and the character before a "#" or a
// digit are decoded.
#include "highlight/grammar.h"
#include "ir/simd.h"

#if SORBAK_HAVE_SSE2
#include <immintrin.h>
#endif
#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>
#include <vector>

namespace sorbak::highlight {
namespace {

// A decoded character and the number of bytes it takes.
struct Char {
    char32_t cp;
    size_t len;
};

// Code that is entirely ASCII: a byte is a character and its index is its UTF-16 offset.
struct AsciiText {
    static constexpr bool ascii = true;
    const unsigned char* bytes;
    size_t n;

    unsigned char byte(size_t i) const { return bytes[i]; }
    Char read(size_t i) const { return {bytes[i], 1}; }
    char32_t before(size_t i) const { return bytes[i - 1]; }
    uint32_t offset(size_t i) const { return static_cast<uint32_t>(i); }
};

// A point from which on UTF-16 offsets trail byte positions by `lag` (modulo 2^32: a byte that
// opens a four-byte sequence counts two units, so the lag can also shrink below zero).
struct Step {
    uint32_t pos;
    uint32_t lag;
};

// Any other code. Invalid UTF-8 cannot reach the highlighter through the document, but it must
// not derail it either: each invalid byte reads as one U+FFFD. Tokens are emitted with byte
// offsets, which an Utf16Offsets turns into UTF-16 ones afterwards, so that the scanning
// itself is the same as for ASCII code.
struct Utf8Text {
    static constexpr bool ascii = false;
    const unsigned char* bytes;
    size_t n;

    unsigned char byte(size_t i) const { return bytes[i]; }

    // The character starting at i.
    Char read(size_t i) const {
        const unsigned char b = bytes[i];
        if (b < 0x80) return {b, 1};
        const size_t len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 ? 2 : 0;
        if (len == 0 || b > 0xF4 || len > n - i) return {0xFFFD, 1};
        char32_t cp = len == 4 ? (b & 0x07) : len == 3 ? (b & 0x0F) : (b & 0x1F);
        for (size_t k = 1; k < len; ++k) {
            const unsigned char cb = bytes[i + k];
            if ((cb & 0xC0) != 0x80) return {0xFFFD, 1};
            cp = (cp << 6) | (cb & 0x3F);
        }
        if ((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
            (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
            return {0xFFFD, 1};
        return {cp, len};
    }

    // The character that ends at i (i > 0, at the start of a character). A byte that is not a
    // continuation byte always starts a character, so look back to the nearest one; if the
    // character decoded there does not end at i, the byte before i stands alone.
    char32_t before(size_t i) const {
        const unsigned char last = bytes[i - 1];
        return last < 0x80 ? last : before_non_ascii(i);
    }
    [[gnu::noinline]] char32_t before_non_ascii(size_t i) const {
        for (size_t p = i - 1, back = 0; back < 4; --p, ++back) {
            if ((bytes[p] & 0xC0) != 0x80) {
                const Char c = read(p);
                return p + c.len == i ? c.cp : 0xFFFD;
            }
            if (p == 0) break;
        }
        return 0xFFFD;
    }

    uint32_t offset(size_t i) const { return static_cast<uint32_t>(i); }
};

// UTF-16 offsets count exactly as utf16_len does (a continuation byte adds no unit, a byte from
// 0xF0 up two, any other one), so tokens always agree with the builder's running position.
// Only the bytes that change the difference between the two counts are listed, and code is
// mostly ASCII, so the list is short. Tokens come in order, so a cursor walks the list.
class Utf16Offsets {
public:
    Utf16Offsets(const Step* begin, const Step* end) : step_(begin), end_(end) {}

    // Turns the byte offsets of `token` spans (relative to base) into UTF-16 ones. The
    // cursor is copied into locals: stores to the spans could otherwise change it, as far as
    // the compiler can tell, and it would be loaded again for every offset.
    void convert(Span* spans, size_t count, uint32_t base) {
        const Step* step = step_;
        const Step* const end = end_;
        uint32_t lag = lag_;
        auto utf16 = [&](uint32_t i) {
            while (step != end && step->pos <= i)
                lag = (step++)->lag;
            return i - lag;
        };
        Span* s = spans;
        Span* const stop = spans + count;
        while (s != stop) {
            // Most tokens have no listed byte up to their end: only the lag so far applies,
            // and before the first listed byte not even that. Tokens are ordered and
            // disjoint, so their ends are ordered too: a binary search finds the first token
            // that reaches the next listed byte.
            Span* const reaching =
                step == end ? stop : std::partition_point(s, stop, [&](const Span& t) {
                    return t.start - base + t.len < step->pos;
                });
            if (lag != 0)
                for (; s != reaching; ++s)
                    s->start -= lag;
            s = reaching;
            if (s == stop) break;
            const uint32_t start = utf16(s->start - base);
            s->len = utf16(s->start - base + s->len) - start;
            s->start = base + start;
            ++s;
        }
        step_ = step;
        lag_ = lag;
    }

private:
    const Step* step_; // the next step, or end_
    const Step* end_;
    uint32_t lag_ = 0;
};

// The first position at or after from that holds the ASCII byte ch, or n.
template <class Text> size_t find_byte(const Text& t, unsigned char ch, size_t from) {
    if (from >= t.n) return t.n;
    const void* hit = std::memchr(t.bytes + from, ch, t.n - from);
    return hit ? static_cast<size_t>(static_cast<const unsigned char*>(hit) - t.bytes) : t.n;
}

// The steps of a Utf8Text. A document has many code blocks, so each thread keeps its list for
// the next block instead of allocating one per block; a list grown for a very large block is
// given back afterwards rather than held for the life of the thread.
class StepBuffer {
public:
    static constexpr size_t kept_steps = size_t{1} << 16;

    // Lists the steps of p[0, 64 * blocks), whose bytes from 0x80 up the classification
    // marked in high (one mask per 64 bytes). Code is mostly ASCII, so most masks are empty.
    void collect(const unsigned char* p, const uint64_t* high, size_t blocks) {
        steps_.clear();
        uint32_t lag = 0;
        for (size_t k = 0; k < blocks; ++k) {
            for (uint64_t m = high[k]; m; m &= m - 1) {
                const size_t at = 64 * k + static_cast<unsigned>(__builtin_ctzll(m));
                const unsigned char b = p[at];
                if ((b & 0xC0) == 0x80) {
                    ++lag;
                } else if (b >= 0xF0) {
                    --lag;
                } else {
                    continue;
                }
                steps_.push_back(Step{static_cast<uint32_t>(at + 1), lag});
            }
        }
    }
    const Step* begin() const { return steps_.data(); }
    const Step* end() const { return steps_.data() + steps_.size(); }
    void release_if_large() {
        if (steps_.capacity() > kept_steps) std::vector<Step>().swap(steps_);
    }

private:
    std::vector<Step> steps_;
};

// --- character classes

// Classes of ASCII characters that do not depend on the grammar, as bits.
enum : uint8_t {
    a_space = 1, // white space
    a_upper = 2, // A-Z
    a_word = 4,  // a letter, digit, "$" or "_": a number may not follow it
};

constexpr std::array<uint8_t, 128> ascii_classes = [] {
    std::array<uint8_t, 128> t{};
    for (int ch : {'\t', '\n', '\v', '\f', '\r', ' '})
        t[ch] |= a_space;
    for (int ch = '0'; ch <= '9'; ++ch)
        t[ch] |= a_word;
    for (int ch = 'a'; ch <= 'z'; ++ch)
        t[ch] |= a_word;
    for (int ch = 'A'; ch <= 'Z'; ++ch)
        t[ch] |= a_upper | a_word;
    for (int ch : {'$', '_'})
        t[ch] |= a_word;
    return t;
}();

bool is_alphabetic(char32_t ch) {
    return u_hasBinaryProperty(static_cast<UChar32>(ch), UCHAR_ALPHABETIC);
}

// Non-ASCII characters that continue words and block numbers: letters, and numbers of any
// kind (decimal digit, letter number, other number).
[[gnu::noinline]] bool is_alphanumeric(char32_t ch) {
    return is_alphabetic(ch) || (U_GET_GC_MASK(static_cast<UChar32>(ch)) & U_GC_N_MASK) != 0;
}

bool is_white_space(char32_t ch) {
    return ch < 128 ? (ascii_classes[ch] & a_space) != 0
                    : u_isUWhiteSpace(static_cast<UChar32>(ch));
}

[[gnu::noinline]] bool is_upper_non_ascii(char32_t ch) {
    return u_hasBinaryProperty(static_cast<UChar32>(ch), UCHAR_UPPERCASE);
}

bool is_upper(char32_t ch) {
    return ch < 128 ? (ascii_classes[ch] & a_upper) != 0 : is_upper_non_ascii(ch);
}

// Inside a number: ASCII letters and digits, "_" and ".".
bool is_number_byte(unsigned char b) {
    return b < 128 && b != '$' && ((ascii_classes[b] & a_word) || b == '.');
}

// --- sixty-four bytes at a time

// The bytes a rule may start at, in Grammar::classes.
constexpr uint8_t rule_starts = k_line | k_block | k_quote | k_digit | k_word_start | k_non_ascii;

// The bytes that continue a word in every grammar: ASCII letters, digits, "$" and "_".
constexpr bool shared_word_byte(int b) {
    return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '$' ||
           b == '_';
}

// Bit k of other[b] is set when byte 64 * b + k does not continue a word (the tokenizer looks
// for the end of words), of start[b] when a rule may start there, of high[b] when it is from
// 0x80 up.
struct MaskArrays {
    uint64_t* other;
    uint64_t* start;
    uint64_t* high;
};

// Classifies bytes[0, 64 * blocks) into masks[0, blocks), a byte at a time from the rows of
// the byte sets; the vector versions below give the same masks faster.
// Returns whether any of the bytes is from 0x80 up.
[[maybe_unused]] bool classify_scalar(const unsigned char* p, size_t blocks,
                                      const VectorClasses& vc, MaskArrays masks) {
    uint64_t any = 0;
    for (size_t b = 0; b < blocks; ++b, p += 64) {
        uint64_t word = 0, start = 0, high = 0;
        for (unsigned k = 0; k < 64; ++k) {
            const unsigned byte = p[k];
            const uint64_t bit = uint64_t{1} << k;
            if (byte >= 0x80) {
                // Never inside a word, always where a rule may start.
                start |= bit;
                high |= bit;
                continue;
            }
            const unsigned column = byte >> 4, row = byte & 15;
            if ((vc.word_rows[row] >> column) & 1) word |= bit;
            if ((vc.start_rows[row] >> column) & 1) start |= bit;
        }
        masks.other[b] = ~word;
        masks.start[b] = start;
        masks.high[b] = high;
        any |= high;
    }
    return any != 0;
}

#if SORBAK_HAVE_SSE2
[[gnu::always_inline]] inline __m128i splat(const VectorClasses::Splat& s) {
    return _mm_load_si128(reinterpret_cast<const __m128i*>(s.bytes));
}

[[gnu::always_inline]] inline unsigned classify16(__m128i v, const VectorClasses& vc,
                                                  unsigned& word, unsigned& start) {
    // SSE2 compares bytes only as signed numbers: a range is tested by moving it to the
    // bottom of the signed range and comparing once. Letters are folded to lower case first.
    const __m128i folded = _mm_or_si128(v, _mm_set1_epi8(0x20));
    const __m128i alpha =
        _mm_cmplt_epi8(_mm_add_epi8(folded, _mm_set1_epi8(static_cast<char>(128 - 'a'))),
                       _mm_set1_epi8(-128 + 26));
    const __m128i digit = _mm_cmplt_epi8(
        _mm_add_epi8(v, _mm_set1_epi8(static_cast<char>(128 - '0'))), _mm_set1_epi8(-128 + 10));
    const __m128i shared =
        _mm_or_si128(_mm_or_si128(alpha, digit),
                     _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('$')),
                                  _mm_cmpeq_epi8(v, _mm_set1_epi8('_'))));
    __m128i w = shared;
    for (const VectorClasses::Splat& b : vc.word)
        w = _mm_or_si128(w, _mm_cmpeq_epi8(v, splat(b)));
    // A byte from 0x80 up has its top bit set already, which is all that movemask reads.
    __m128i s = _mm_or_si128(shared, v);
    for (const VectorClasses::Splat& b : vc.start)
        s = _mm_or_si128(s, _mm_cmpeq_epi8(v, splat(b)));
    word = static_cast<unsigned>(_mm_movemask_epi8(w));
    start = static_cast<unsigned>(_mm_movemask_epi8(s));
    return static_cast<unsigned>(_mm_movemask_epi8(v)); // the bytes from 0x80 up
}

// Classifies bytes[0, 64 * blocks) into masks[0, blocks).
// Returns whether any of the bytes is from 0x80 up.
bool classify_sse2(const unsigned char* p, size_t blocks, const VectorClasses& vc,
                   MaskArrays masks) {
    uint64_t any = 0;
    for (size_t b = 0; b < blocks; ++b, p += 64) {
        uint64_t word = 0, start = 0, high = 0;
        for (int k = 0; k < 4; ++k) {
            unsigned w, s;
            const unsigned h = classify16(
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k)), vc, w, s);
            word |= uint64_t{w} << (16 * k);
            start |= uint64_t{s} << (16 * k);
            high |= uint64_t{h} << (16 * k);
        }
        masks.other[b] = ~word;
        masks.start[b] = start;
        masks.high[b] = high;
        any |= high;
    }
    return any != 0;
}
#endif

#if SORBAK_HAVE_AVX2_DISPATCH
// The masks of 32 bytes, as they appear in MaskArrays, and the bytes from 0x80 up.
struct Masks32 {
    uint32_t other, start, high;
};

[[gnu::target("avx2"), gnu::always_inline]] inline Masks32
classify32_avx2(const unsigned char* q, __m256i word_rows, __m256i start_rows) {
    // Bit (b >> 4) of a byte b; none from 0x80 up, which no row lists.
    const __m256i column_bits =
        _mm256_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 4, 8, 16, 32,
                         64, -128, 0, 0, 0, 0, 0, 0, 0, 0);
    const __m256i low_nibble = _mm256_set1_epi8(0x0F);
    const __m256i zero = _mm256_setzero_si256();
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q));
    const __m256i lo = _mm256_and_si256(v, low_nibble);
    const __m256i column =
        _mm256_shuffle_epi8(column_bits, _mm256_and_si256(_mm256_srli_epi16(v, 4), low_nibble));
    // A row bit and the column bit meet where the byte is in the set. Bytes from 0x80 up have
    // no column bit: they compare equal to it in the start set, where they belong, and are
    // outside the word set.
    const __m256i in_word = _mm256_and_si256(_mm256_shuffle_epi8(word_rows, lo), column);
    const __m256i in_start = _mm256_and_si256(_mm256_shuffle_epi8(start_rows, lo), column);
    return Masks32{static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(in_word, zero))),
                   static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(in_start, column))),
                   static_cast<uint32_t>(_mm256_movemask_epi8(v))};
}

[[gnu::target("avx2")]] bool classify_avx2(const unsigned char* p, size_t blocks,
                                           const VectorClasses& vc, MaskArrays masks) {
    const __m256i word_rows =
        _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(vc.word_rows)));
    const __m256i start_rows = _mm256_broadcastsi128_si256(
        _mm_load_si128(reinterpret_cast<const __m128i*>(vc.start_rows)));
    uint64_t any = 0;
    for (size_t b = 0; b < blocks; ++b, p += 64) {
        const Masks32 first = classify32_avx2(p, word_rows, start_rows);
        const Masks32 second = classify32_avx2(p + 32, word_rows, start_rows);
        masks.other[b] = first.other | uint64_t{second.other} << 32;
        masks.start[b] = first.start | uint64_t{second.start} << 32;
        const uint64_t high = first.high | uint64_t{second.high} << 32;
        masks.high[b] = high;
        any |= high;
    }
    return any != 0;
}
#endif

using Classify = bool (*)(const unsigned char*, size_t, const VectorClasses&, MaskArrays);

// Chosen once for the processor: AVX2 where it exists, SSE2 (which every x86-64 has) elsewhere.
// Asked on first use, after the processor's features have surely been read. Builds without
// the vector routines classify byte by byte.
Classify classify_best() {
#if SORBAK_HAVE_AVX2_DISPATCH
    static const Classify best = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") ? classify_avx2 : classify_sse2;
    }();
    return best;
#elif SORBAK_HAVE_SSE2
    return classify_sse2;
#else
    return classify_scalar;
#endif
}

// Where the tokenizer reads each block of the code (see MaskBuffer).
struct Windows {
    const unsigned char* bytes;
    const unsigned char* tail; // a padded copy of the code from copied_from on
    size_t copied_from;

    // The bytes of the code from block on (a multiple of 64, below 64 * blocks()), with at
    // least 64 + MaskBuffer::padding of them readable: past the end of the code they are zero.
    const unsigned char* at(size_t block) const {
        return block < copied_from ? bytes + block : tail + (block - copied_from);
    }
};

// The masks of a whole code block, one set per 64 bytes, and one more set past the end: the
// bits of bytes past the end are in no mask, so that a search for a byte outside a word stops
// at the end, and a search for a rule start runs into it. Each thread keeps its buffer for
// the next block; one grown for a very large block is given back afterwards.
//
// With the masks comes a copy of the last bytes of the code, padded with zero bytes (which are
// in no set either), so that every block can be read with the sixteen bytes after it (see
// Windows): the word rules then load a word's bytes, and the byte after it, without comparing
// positions with the end of the code.
class MaskBuffer {
public:
    static constexpr size_t kept_blocks = size_t{1} << 15; // 2 MiB of code, 768 KiB of masks

    // Returns whether any byte is from 0x80 up.
    bool classify(const unsigned char* bytes, size_t n, const VectorClasses& vc) {
        blocks_ = n / 64 + 1;
        if (buffer_.size() < 3 * blocks_) buffer_.resize(3 * blocks_);
        uint64_t* const p = buffer_.data();
        masks_ = {p, p + blocks_, p + 2 * blocks_};
        // The blocks that have the padding's worth of code after them are read in place; the
        // rest, fewer than 64 + padding bytes, from the copy: at most two blocks.
        const size_t direct = n >= 64 + padding ? (n - 64 - padding) / 64 + 1 : 0;
        copied_from_ = 64 * direct;
        std::memset(tail_, 0, sizeof tail_);
        std::memcpy(tail_, bytes + copied_from_, n - copied_from_);
        const bool high = classify_best()(bytes, direct, vc, masks_);
        return classify_best()(tail_, blocks_ - direct, vc,
                               {masks_.other + direct, masks_.start + direct,
                                masks_.high + direct}) ||
               high;
    }

    // Enough for the longest listed word (WordTable::max_length) from the last byte of a
    // block.
    static constexpr size_t padding = WordTable::max_length;
    Windows windows(const unsigned char* bytes) const { return {bytes, tail_, copied_from_}; }
    size_t blocks() const { return blocks_; }
    const MaskArrays& masks() const { return masks_; }
    void release_if_large() {
        if (buffer_.size() > 4 * kept_blocks) std::vector<uint64_t>().swap(buffer_);
    }

private:
    std::vector<uint64_t> buffer_;
    MaskArrays masks_{};
    size_t blocks_ = 0;
    size_t copied_from_ = 0;
    alignas(32) unsigned char tail_[2 * 64 + padding];
};

// The first position at or after j that holds a, b or c, or n.
inline size_t find_any(const unsigned char* bytes, size_t n, size_t j, unsigned char a,
                       unsigned char b, unsigned char c) {
#if SORBAK_HAVE_SSE2
    const __m128i va = _mm_set1_epi8(static_cast<char>(a));
    const __m128i vb = _mm_set1_epi8(static_cast<char>(b));
    const __m128i vc = _mm_set1_epi8(static_cast<char>(c));
    for (; j + 16 <= n; j += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + j));
        const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, va), _mm_cmpeq_epi8(v, vb)),
                                         _mm_cmpeq_epi8(v, vc));
        if (const auto mask = static_cast<unsigned>(_mm_movemask_epi8(hit)))
            return j + static_cast<size_t>(__builtin_ctz(mask));
    }
#endif
    for (; j < n; ++j)
        if (bytes[j] == a || bytes[j] == b || bytes[j] == c) return j;
    return n;
}

// --- the rules

// What a rule found at a position i: it ends at end, and [i, end) is a token of class cls
// (a Token), or none.
constexpr int none = -1;
struct Found {
    size_t end;
    int cls;
};

// Tokens are handed on in batches of at most this many.
constexpr size_t buffered = 256;

template <class Text> class Tokenizer {
public:
    Tokenizer(const Grammar& g, const Text& text, const MaskBuffer& masks)
        : g_(g), c_(text), n_(text.n), masks_(masks.masks()), windows_(masks.windows(text.bytes)) {}

    // Calls out(tokens, count) with the tokens found as `token` spans, in order, a few dozen
    // at a time; their offsets (plus base) and lengths count bytes.
    template <class Out> void run(uint32_t base, Out& out) {
        if (g_.call_detection) {
            if (g_.capitalized_types) return run<true, true>(base, out);
            return run<true, false>(base, out);
        }
        if (g_.capitalized_types) return run<false, true>(base, out);
        return run<false, false>(base, out);
    }

private:
    // The scanning state lives in locals rather than in the object, whose address the rules
    // out of line see, so that it stays in registers, and the grammar's switches that words
    // test are template arguments, so that they take none.
    template <bool call_detection, bool capitalized_types, class Out>
    void run(uint32_t base, Out& out) {
        constexpr uint8_t markers = k_line | k_block | k_quote;
        const unsigned char* const bytes = c_.bytes;
        const uint8_t* const classes = g_.classes.data();
        const size_t n = n_;
        if (n == 0) return;
        const WordTable::Probe words = g_.words.probe();

        const MaskArrays masks = masks_;
        const Windows windows = windows_;
        // The first position at or after j (up to n) that does not continue an ASCII word,
        // which is n at the latest.
        auto word_end = [&](size_t j) __attribute__((always_inline)) {
            for (;;) {
                if (const uint64_t m = masks.other[j / 64] >> (j % 64))
                    return j + static_cast<unsigned>(__builtin_ctzll(m));
                j = (j / 64 + 1) * 64;
            }
        };

        // The rules below say what they found rather than write tokens, which the block loop
        // alone does: a cursor that several closures share ends up in memory.

        // The class of a word that is on no list, ending at j: a function call, a capitalized
        // type, or none. after is the byte at j, or 0 at the end of the code.
        auto unlisted_class = [&](size_t j, char32_t first, unsigned char after)
                                  __attribute__((always_inline)) -> int {
            if (call_detection) {
                // Spaces may come between a function's name and its "(", but no other blank.
                if (after == ' ') {
                    size_t k = j + 1;
                    while (k < n && bytes[k] == ' ')
                        ++k;
                    after = k < n ? bytes[k] : 0;
                }
                if (after == '(') return static_cast<int>(Token::function);
            }
            if (capitalized_types && is_upper(first)) return static_cast<int>(Token::type);
            return none;
        };

        // The word from i to j, whose first character is first: a keyword, a type, a function
        // call, a capitalized type, or nothing. j is where its ASCII part ends; the word may
        // go on beyond ASCII.
        auto word = [&](size_t i, size_t j, char32_t first) __attribute__((always_inline)) {
            bool ascii = first < 128;
            if constexpr (!Text::ascii) {
                if (j < n && bytes[j] >= 0x80) [[unlikely]] {
                    const size_t end = word_tail(j);
                    if (end != j) {
                        ascii = false;
                        j = end;
                    }
                }
            }
            // Only ASCII words can be on the lists.
            int cls = ascii ? words.find(bytes, n, i, j - i) : none;
            if (cls == none) cls = unlisted_class(j, first, j < n ? bytes[j] : 0);
            return Found{j, cls};
        };

        // The class of the common word: an ASCII word from block + r to block + e that ends in
        // its block (e < 64), read from the block's window.
        auto word_in_block = [&](size_t block, const unsigned char* window, unsigned r,
                                 unsigned e) __attribute__((always_inline)) {
            const unsigned char first = window[r];
            if (first >= 0x80) __builtin_unreachable(); // letter bytes are ASCII
            const int cls = words.find_padded(window + r, e - r);
            return cls != none ? cls : unlisted_class(block + e, first, window[e]);
        };

        // The rules other than a word that starts with a letter, at a position where the start
        // mask says one may start. When none applies, what they find is one byte and no token.
        auto other_rules = [&](size_t i) __attribute__((always_inline)) {
            const unsigned char b = bytes[i];
            const uint8_t cls = classes[b];
            if (cls & markers) {
                size_t end;
                if ((cls & k_line) && (end = line_comment(i)) != i)
                    return Found{end, static_cast<int>(Token::comment)};
                if ((cls & k_block) && starts_at(g_.block_open, i))
                    return Found{block_comment_end(i), static_cast<int>(Token::comment)};
                if (cls & k_quote) return Found{string_end(i), static_cast<int>(Token::string)};
            }
            if (cls & k_digit) {
                if (i > 0 && blocks_number(c_.before(i))) return Found{i + 1, none};
                size_t j = i + 1;
                while (j < n && is_number_byte(bytes[j]))
                    ++j;
                return Found{j, static_cast<int>(Token::number)};
            }
            // A word-starting byte that is also a marker, should a grammar have one.
            if (cls & k_word_start) return word(i, word_end(i + 1), b);
            if (Text::ascii || !(cls & k_non_ascii)) return Found{i + 1, none};
            // A character beyond ASCII: a word if it is a letter.
            const Char c = read_letter(i);
            return c.cp ? word(i, word_end(i + c.len), c.cp) : Found{i + c.len, none};
        };

        // Uninitialized storage: Span's initializers would clear the whole buffer per block.
        alignas(Span) unsigned char storage[buffered * sizeof(Span)];
        Span* const tokens = reinterpret_cast<Span*>(storage);
        Span* cursor = tokens;
        auto token = [&](size_t from, size_t to, int cls) __attribute__((always_inline)) {
            new (cursor++) Span{SpanStyle::token, base + static_cast<uint32_t>(from),
                                static_cast<uint32_t>(to - from), static_cast<uint32_t>(cls)};
        };

        // Block by block of 64 bytes, from one rule start to the next. Bits past the end of the
        // code are clear, so the last block runs out of starts.
        size_t i = 0;
        while (i < n) {
            const size_t k = i / 64;
            const size_t block = 64 * k;
            // Every token starts at a rule start, and a pass over a block takes only the
            // starts in it: at most 64 tokens, for which there is always room.
            if (cursor > tokens + (buffered - 64)) {
                out(tokens, static_cast<size_t>(cursor - tokens));
                cursor = tokens;
            }
            const uint64_t other_bits = masks.other[k];
            const unsigned char* const window = windows.at(block);
            uint64_t starts = masks.start[k] & (~uint64_t{0} << (i - block));
            while (starts) {
                const unsigned r = static_cast<unsigned>(__builtin_ctzll(starts));
                i = block + r;
                Found found;
                if (classes[window[r]] & k_letter) {
                    // A word, and nothing else can start there: it ends at the first byte
                    // after r that continues none.
                    const uint64_t rest = other_bits & (~uint64_t{1} << r);
                    if (rest) [[likely]] {
                        const unsigned e = static_cast<unsigned>(__builtin_ctzll(rest));
                        if (Text::ascii || window[e] < 0x80) [[likely]] {
                            if (const int cls = word_in_block(block, window, r, e); cls != none)
                                token(i, block + e, cls);
                            starts &= rest | (0 - rest); // the starts from e on
                            continue;
                        }
                        found = word(i, block + e, window[r]); // on beyond ASCII, perhaps
                    } else {
                        found = word(i, word_end(block + 64), window[r]);
                    }
                } else {
                    found = other_rules(i);
                }
                if (found.cls != none) token(i, found.end, found.cls);
                i = found.end;
                if (i - block >= 64) break;
                starts &= ~uint64_t{0} << (i - block);
            }
            if (!starts) i = block + 64;
        }
        if (cursor != tokens) out(tokens, static_cast<size_t>(cursor - tokens));
    }

    // A digit right after one of these does not start a number. Unlike a word, "-" never
    // counts here, also in style sheets ("margin: -1px").
    static bool blocks_number(char32_t ch) {
        if (Text::ascii || ch < 128) return (ascii_classes[ch & 0x7F] & a_word) != 0;
        return is_alphanumeric(ch);
    }

    bool starts_at(std::string_view s, size_t i) const {
        if (s.size() > n_ - i) return false;
        return std::memcmp(c_.bytes + i, s.data(), s.size()) == 0;
    }

    // The end of a line comment starting at i, or i when none starts there. A "#" marker
    // needs white space (or the start of the code) before it, so that "$#", "a#b" and
    // "x=1#2" stay code.
    [[gnu::noinline]] size_t line_comment(size_t i) const {
        for (std::string_view m : g_.line_comments) {
            if (!starts_at(m, i)) continue;
            if (m == "#" && i > 0 && !is_white_space(c_.before(i))) return i;
            return find_byte(c_, '\n', i + m.size());
        }
        return i;
    }

    // Block comments do not nest; an unclosed one runs to the end of the code.
    [[gnu::noinline]] size_t block_comment_end(size_t i) const {
        const std::string_view close = g_.block_close;
        const auto close0 = static_cast<unsigned char>(close[0]);
        for (size_t k = find_byte(c_, close0, i + g_.block_open.size()); k < n_;
             k = find_byte(c_, close0, k + 1))
            if (starts_at(close, k)) return k + close.size();
        return n_;
    }

    bool triple_at(unsigned char q, size_t i) const {
        return i + 3 <= n_ && c_.byte(i) == q && c_.byte(i + 1) == q && c_.byte(i + 2) == q;
    }

    // A plain string ends after its closing quote, or before the end of its line when it is
    // unterminated (a backtick string may span lines); a triple string ends after the same
    // three quotes, or at the end of the code. A backslash always skips the next character
    // (stepping over the first byte of a multi-byte character is enough: the rest never match
    // an ASCII byte). Only quotes, backslashes and line feeds matter, so the scan jumps from
    // one to the next.
    [[gnu::noinline]] size_t string_end(size_t i) const {
        const unsigned char q = c_.byte(i);
        const bool triple = g_.triple_quotes && triple_at(q, i);
        size_t j = triple ? i + 3 : i + 1;
        for (;;) {
            j = find_any(c_.bytes, n_, j, q, '\\', '\n');
            if (j >= n_) return n_;
            const unsigned char b = c_.byte(j);
            if (b == '\\') {
                j += 2;
            } else if (b == q) {
                if (!triple) return j + 1;
                if (triple_at(q, j)) return j + 3;
                ++j;
            } else if (!triple && q != '`') {
                return j; // the line feed that ends an unterminated string
            } else {
                ++j;
            }
        }
    }

    // Where a word that has reached a byte from 0x80 up at j ends. Apart from the hot path:
    // the decoding and the character properties would take registers from it.
    [[gnu::noinline]] size_t word_tail(size_t j) const {
        while (j < n_) {
            const unsigned char b = c_.byte(j);
            if (b < 128) {
                if (!(g_.classes[b] & k_word)) break;
                ++j;
                continue;
            }
            const Char c = c_.read(j);
            if (!is_alphanumeric(c.cp)) break;
            j += c.len;
        }
        return j;
    }

    // The character at i (from 0x80 up) if it is alphabetic, else 0; its length either way.
    [[gnu::noinline]] Char read_letter(size_t i) const {
        const Char c = c_.read(i);
        return {is_alphabetic(c.cp) ? c.cp : 0, c.len};
    }

    const Grammar& g_;
    const Text c_; // a view: pointers and a length
    const size_t n_;
    const MaskArrays masks_; // of the whole code (see MaskBuffer)
    const Windows windows_;
};

// Code with characters beyond ASCII is rare: keep its tokenizer out of the caller, whose
// registers then all go to the ASCII one.
template <class Out>
[[gnu::noinline]] void tokenize_utf8(const Grammar& grammar, const Utf8Text& text,
                                     const MaskBuffer& masks, uint32_t base, Out& out) {
    Tokenizer<Utf8Text>(grammar, text, masks).run(base, out);
}

// Calls out(tokens, count) with the tokens of code as `token` spans offset by base, in order,
// a few dozen at a time.
template <class Out>
void tokenize_with(const Grammar& grammar, std::string_view code, uint32_t base, Out&& out) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(code.data());
    if (code.empty()) return;
    thread_local MaskBuffer mask_buffer;
    thread_local StepBuffer steps;
    const bool high = mask_buffer.classify(bytes, code.size(), grammar.vectors);
    if (!high) {
        // In ASCII code byte offsets are UTF-16 offsets.
        Tokenizer<AsciiText>(grammar, AsciiText{bytes, code.size()}, mask_buffer)
            .run(base, out);
    } else {
        // Past the end, the padded last block has no byte from 0x80 up.
        steps.collect(bytes, mask_buffer.masks().high, mask_buffer.blocks());
        Utf16Offsets utf16(steps.begin(), steps.end());
        auto convert = [&](Span* tokens, size_t count) {
            utf16.convert(tokens, count, base);
            out(tokens, count);
        };
        tokenize_utf8(grammar, Utf8Text{bytes, code.size()}, mask_buffer, base, convert);
        steps.release_if_large();
    }
    mask_buffer.release_if_large();
}

} // namespace

std::array<uint8_t, 256> byte_classes(const Grammar& g) {
    std::array<uint8_t, 256> t{};
    for (int ch = 0; ch < 128; ++ch) {
        if (ascii_classes[ch] & a_word) t[ch] |= k_word;
        if ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || ch == '$' || ch == '_')
            t[ch] |= k_word_start;
        if (ch >= '0' && ch <= '9') t[ch] |= k_digit;
    }
    if (g.css_words) {
        t['-'] |= k_word;
    } else {
        t['@'] |= k_word_start;
    }
    for (std::string_view m : g.line_comments)
        t[static_cast<unsigned char>(m[0])] |= k_line;
    if (!g.block_open.empty()) t[static_cast<unsigned char>(g.block_open[0])] |= k_block;
    for (char32_t q : g.quotes)
        t[q & 0xFF] |= k_quote;
    for (int b = 0x80; b < 0x100; ++b)
        t[b] = k_non_ascii;
    for (uint8_t& cls : t)
        if ((cls & (k_word_start | k_line | k_block | k_quote | k_non_ascii)) == k_word_start)
            cls |= k_letter;
    return t;
}

VectorClasses vector_classes(const std::array<uint8_t, 256>& classes) {
    // The vectors must give exactly the classes of the table: a byte missing from them would
    // be passed over, and the tables are built into the program, so a mismatch is a
    // programming error that must not pass silently.
    std::vector<uint8_t> word, start;
    for (int b = 0; b < 256; ++b) {
        const bool is_word = classes[b] & k_word;
        const bool is_start = classes[b] & rule_starts;
        if (b == 0 || b >= 0x80) {
            // Zero pads the last block; bytes from 0x80 up are found by their top bit.
            if (is_word || is_start != (b != 0)) std::abort();
            continue;
        }
        const bool shared = shared_word_byte(b);
        if (shared && !(is_word && is_start)) std::abort();
        if (!shared && is_word) word.push_back(static_cast<uint8_t>(b));
        if (!shared && is_start) start.push_back(static_cast<uint8_t>(b));
    }
    if (word.size() > VectorClasses::word_slots || start.size() > VectorClasses::start_slots)
        std::abort();
    VectorClasses vc{};
    for (int b = 1; b < 0x80; ++b) {
        const auto bit = static_cast<uint8_t>(1u << (b >> 4));
        if (classes[b] & k_word) vc.word_rows[b & 15] |= bit;
        if (classes[b] & rule_starts) vc.start_rows[b & 15] |= bit;
    }
    auto fill = [](VectorClasses::Splat* slots, size_t count, const std::vector<uint8_t>& bytes) {
        for (size_t k = 0; k < count; ++k)
            std::memset(slots[k].bytes, k < bytes.size() ? bytes[k] : '$', 16);
    };
    fill(vc.word, VectorClasses::word_slots, word);
    fill(vc.start, VectorClasses::start_slots, start);
    return vc;
}

bool scan_way_available(ScanWay way) {
    switch (way) {
    case ScanWay::bytewise:
        return true;
    case ScanWay::sse2:
        return SORBAK_HAVE_SSE2;
    case ScanWay::avx2:
#if SORBAK_HAVE_AVX2_DISPATCH
        return classify_best() == classify_avx2;
#else
        return false;
#endif
    }
    return false;
}

ScanMasks scan_masks(const Grammar& grammar, const unsigned char (&bytes)[64], ScanWay way) {
    if (!scan_way_available(way)) std::abort();
    Classify classify = classify_scalar;
#if SORBAK_HAVE_SSE2
    if (way == ScanWay::sse2) classify = classify_sse2;
#endif
#if SORBAK_HAVE_AVX2_DISPATCH
    if (way == ScanWay::avx2) classify = classify_avx2;
#endif
    ScanMasks m;
    classify(bytes, 1, grammar.vectors, {&m.word, &m.start, &m.high});
    m.word = ~m.word; // the classification keeps the bytes outside words
    return m;
}

std::vector<CodeToken> tokenize(const Grammar& grammar, std::string_view code) {
    std::vector<CodeToken> tokens;
    tokenize_with(grammar, code, 0, [&](const Span* found, size_t count) {
        for (const Span* t = found; t != found + count; ++t)
            tokens.push_back(CodeToken{t->start, t->len, static_cast<Token>(t->arg)});
    });
    return tokens;
}

void append_token_spans(const Grammar& grammar, std::string_view code, uint32_t base,
                        std::vector<Span>& spans) {
    tokenize_with(grammar, code, base, [&](const Span* found, size_t count) {
        spans.insert(spans.end(), found, found + count);
    });
}

} // namespace sorbak::highlight
